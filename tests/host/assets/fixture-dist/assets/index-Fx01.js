export const answer = 42;
new Worker("/assets/pdf.worker-Fx03.mjs", { type: "module" });
