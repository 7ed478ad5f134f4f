// The sidebar shows only while one of its panes (the chat, the character pane) shows.

export function watchSidebar(sidebar: HTMLElement): () => void {
  const sync = () => {
    const shown = [...sidebar.children].some((child) => !(child as HTMLElement).hidden);
    if (sidebar.hidden === shown) sidebar.hidden = !shown;
  };
  const observer = new MutationObserver(sync);
  observer.observe(sidebar, { childList: true, subtree: false, attributes: true, attributeFilter: ["hidden"] });
  for (const child of sidebar.children) observer.observe(child, { attributes: true, attributeFilter: ["hidden"] });
  new MutationObserver(() => {
    for (const child of sidebar.children) observer.observe(child, { attributes: true, attributeFilter: ["hidden"] });
    sync();
  }).observe(sidebar, { childList: true });
  sync();
  return () => observer.disconnect();
}
