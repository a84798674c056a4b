export function mountEditor(root) {
  const editor = document.createElement("div");
  editor.className = "editor";
  editor.textContent = "编辑器";
  root.appendChild(editor);
}
