// Launch card page script; the shell drives it with the functions it defines on window.
const root = document.getElementById('splash');
if (root) root.textContent = 'Corvane';
