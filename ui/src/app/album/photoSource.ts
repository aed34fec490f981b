// Where the canvas gets a photo's picture. The picture-serving side registers the address of
// a photo (an `album-asset:` address) for a shown size; until it does, frames show a neutral
// placeholder with their outline.
export type PhotoSource = (photoId: string, widthPx: number, heightPx: number) => string | null;

let source: PhotoSource = () => null;

export function registerPhotoSource(next: PhotoSource): () => void {
  const previous = source;
  source = next;
  return () => {
    if (source === next) source = previous;
  };
}

export function photoAddress(photoId: string, widthPx: number, heightPx: number): string | null {
  return source(photoId, widthPx, heightPx);
}
