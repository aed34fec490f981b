// A culling picture: the placeholder until it loads, the failure text when it cannot, never a
// broken image.
import { useState, type CSSProperties } from 'react';
import { useT } from '../../i18n';

interface Props {
  src: string;
  className?: string;
  style?: CSSProperties;
  lazy?: boolean;
  alt?: string;
  onLoad?: (image: HTMLImageElement) => void;
  onError?: () => void;
}

// A picture taken out of the page lets go of its decoded pixels at once: an element the grid
// has dropped on scrolling would otherwise keep them until the engine collects it. Only once
// it has left the document: a ref let go and taken again (development's double run) keeps it.
function releaseOnDetach(image: HTMLImageElement | null) {
  if (!image) return undefined;
  return () =>
    queueMicrotask(() => {
      if (!image.isConnected) image.removeAttribute('src');
    });
}

export function CullPicture({ src, className, style, lazy, alt = '', onLoad, onError }: Props) {
  const t = useT();
  const [status, setStatus] = useState<{ src: string; state: 'loaded' | 'failed' } | null>(null);
  const state = status?.src === src ? status.state : 'loading';
  if (state === 'failed') {
    return (
      <div className={`cull-picture cull-picture--failed ${className ?? ''}`} style={style} data-testid="cull-picture-failed">
        {t('cullStudio.picture.failed')}
      </div>
    );
  }
  return (
    <img
      ref={releaseOnDetach}
      className={`cull-picture ${className ?? ''}`}
      style={style}
      data-state={state}
      src={src}
      alt={alt}
      draggable={false}
      decoding="async"
      loading={lazy ? 'lazy' : 'eager'}
      onLoad={(e) => {
        setStatus({ src, state: 'loaded' });
        onLoad?.(e.currentTarget);
      }}
      onError={() => {
        setStatus({ src, state: 'failed' });
        onError?.();
      }}
    />
  );
}
