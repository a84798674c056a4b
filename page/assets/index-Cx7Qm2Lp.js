import { mountEditor } from "/assets/editor-Hk3n_Y8a.js";

async function start() {
  const root = document.getElementById("root");
  mountEditor(root);
  const response = await fetch("/pdfjs/wasm/tiny-Wq1e9Rt0.wasm");
  const module = await WebAssembly.compile(await response.arrayBuffer());
  root.dataset.wasm = WebAssembly.Module.exports(module).length === 0 ? "compiled" : "unexpected";
  document.getElementById("startup-logo").remove();
  root.dataset.ready = "yes";
}

start().catch((error) => {
  document.getElementById("root").dataset.ready = "failed: " + error;
});
