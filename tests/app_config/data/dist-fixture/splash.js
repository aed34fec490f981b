window.setSplashState = function (phase, percent) { return [phase, percent]; };
