// The culling studio's screens. The studio panes show its empty state until its views land
// here; what they share with other screens belongs in state/ or components/.
export {};
