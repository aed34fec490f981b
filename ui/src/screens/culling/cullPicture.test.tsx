// A culling picture lets go of its picture once it has left the page, and only then.
import { StrictMode } from 'react';
import { act, render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { CullPicture } from './CullPicture';

const settle = () => act(() => new Promise<void>((resolve) => queueMicrotask(resolve)));

describe('CullPicture', () => {
  it('drops its address once unmounted, keeps it through a re-render, a new address and a development double mount', async () => {
    const { container, rerender, unmount } = render(
      <StrictMode>
        <CullPicture src="album-asset://localhost/cull/1-thumb-0" lazy />
      </StrictMode>,
    );
    const image = container.querySelector('img')!;
    await settle();
    expect(image.getAttribute('src')).toBe('album-asset://localhost/cull/1-thumb-0');

    rerender(
      <StrictMode>
        <CullPicture src="album-asset://localhost/cull/1-thumb-1" lazy />
      </StrictMode>,
    );
    await settle();
    expect(container.querySelector('img')).toBe(image);
    expect(image.getAttribute('src')).toBe('album-asset://localhost/cull/1-thumb-1');

    unmount();
    await settle();
    expect(image.isConnected).toBe(false);
    expect(image.hasAttribute('src')).toBe(false);
  });
});
