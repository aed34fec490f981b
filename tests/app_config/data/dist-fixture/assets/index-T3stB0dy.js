import "./worker-W0rkEr12.js";
console.log("Corvane \u2014 interface");
