// The sidebar shows only while something in it does: the docked chat pane or the character
// pane. Panels come and go by their own `hidden` flags, so the sidebar follows them.

const SHOWN_IN_SIDEBAR = ".chat-pane, #charpane";

export function watchSidebar(sidebar: HTMLElement): () => void {
  const update = () => {
    const shown = [...sidebar.children].some((c) => c.matches(SHOWN_IN_SIDEBAR) && !(c as HTMLElement).hidden);
    if (sidebar.hidden === shown) sidebar.hidden = !shown;
  };
  const observer = new MutationObserver(update);
  observer.observe(sidebar, { childList: true, subtree: true, attributes: true, attributeFilter: ["hidden"] });
  update();
  return () => observer.disconnect();
}
