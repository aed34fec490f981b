// The client galleries' screens, shown in the app's galleries panel slot once they land here.
export {};
