// A save that waits for the typing to stop: push restarts the timer, flush saves at once.
export interface DelayedSave<T> {
  push(value: T): void;
  flush(): void;
  cancel(): void;
}

export function delayedSave<T>(save: (value: T) => void, delayMs = 800): DelayedSave<T> {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let pending: { value: T } | null = null;
  const stop = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const fire = () => {
    stop();
    const held = pending;
    pending = null;
    if (held) save(held.value);
  };
  return {
    push(value) {
      pending = { value };
      stop();
      timer = setTimeout(fire, delayMs);
    },
    flush: fire,
    cancel() {
      stop();
      pending = null;
    },
  };
}
