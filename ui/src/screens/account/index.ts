// The account's screens (signing in, the account page of the settings) land here.
export {};
