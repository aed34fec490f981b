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
