// The lab catalog's own windows. The lab picker and the catalog dialog are shown by the album's
// new-album dialog and by the print export alike, so they live in components/labs.
export {};
