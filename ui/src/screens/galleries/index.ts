// The client galleries' screens: mounted once in the root, they fill the galleries panel slot,
// the top bar's galleries button and the home page's galleries places.
export { GalleriesRoot } from './GalleriesRoot';
export { GalleriesWindows } from './GalleriesRoot';
