// The window operations of a main page, for both hosts: in the desktop client new windows and
// the chat window are native windows made by the core; in a browser a new window is a new tab
// and the chat window a pop-up, which the browser may refuse.

import type { ChatBounds, ChatWindowPort } from "../chat/ChatBridge";
import { emitTo, innerPosition, invoke, isDesktop, listen, scaleFactor, setAlwaysOnTop, setFocus, windowLabel } from "../shell";

/** How often a browser chat pop-up is checked for having been closed. */
const POPUP_POLL_MS = 500;

type Notice = (template: string, values: Record<string, string>) => void;

/** Opens another client window `width` px wide (desktop) or another tab (browser). */
export async function openNewWindow(width: number): Promise<void> {
  if (isDesktop()) {
    await invoke("new_window", { width });
    return;
  }
  // A tab of its own with the same address (and token): it starts and connects by itself.
  const tab = window.open(location.href, "_blank");
  if (!tab) throw new Error("the browser refused to open a tab; allow pop-ups for this page");
}

export function setAlwaysOnTopHere(on: boolean): Promise<unknown> {
  if (!isDesktop()) return Promise.reject(new Error("a browser tab cannot stay on top of other windows"));
  return setAlwaysOnTop(on);
}

/** The chat window port of this page, or null when the page cannot learn its label. */
export async function chatWindowPort(notice: Notice): Promise<ChatWindowPort | null> {
  let label: string;
  try {
    label = await windowLabel();
  } catch (error) {
    console.error("the window has no label; the chat stays in it", error);
    return null;
  }
  const chatLabel = `${label}-chat`;
  const common = {
    label,
    emit: (event: string, payload: unknown) => emitTo(chatLabel, event, payload),
    listen: (event: string, callback: (payload: unknown) => void) => listen(event, callback),
    hasFocus: () => document.hasFocus(),
    log: (message: string, error?: unknown) => console.error(message, error),
  };
  if (isDesktop()) {
    return {
      ...common,
      open: (bounds: ChatBounds) => invoke("open_chat_window", { bounds }),
      close: () => invoke("close_chat_window"),
      focusMain: () => setFocus(),
      origin: async () => {
        const [pos, scale] = await Promise.all([innerPosition(), scaleFactor()]);
        return { ...pos, scale };
      },
    };
  }
  const docks = new Set<(payload: unknown) => void>();
  return {
    ...common,
    listen: (event: string, callback: (payload: unknown) => void) => {
      if (event === "chat:dock") docks.add(callback);
      return listen(event, callback);
    },
    ...browserPopup(chatLabel, notice, () => docks.forEach((dock) => dock(null))),
  };
}

/** The chat window as a browser pop-up, named after its label so a reloaded page finds it. */
function browserPopup(chatLabel: string, notice: Notice, closedByPlayer: () => void) {
  let popup: Window | null = null;
  let watch: ReturnType<typeof setInterval> | null = null;
  let told = false;
  const stopWatching = () => {
    if (watch !== null) clearInterval(watch);
    watch = null;
  };
  return {
    open: async (bounds: ChatBounds) => {
      const page = new URL("chat.html", location.href);
      page.searchParams.set("label", chatLabel);
      const token = new URL(location.href).searchParams.get("token");
      if (token) page.searchParams.set("token", token);
      const features = `popup,width=${bounds.width},height=${bounds.height},left=${bounds.x},top=${bounds.y}`;
      popup = window.open(page.href, chatLabel, features);
      if (!popup) throw new Error("the browser refused the chat window");
      // A pop-up cannot ask before it closes: its closing is seen afterwards, and docks the chat.
      stopWatching();
      watch = setInterval(() => {
        if (!popup?.closed) return;
        stopWatching();
        popup = null;
        closedByPlayer();
      }, POPUP_POLL_MS);
    },
    close: async () => {
      stopWatching();
      popup?.close();
      popup = null;
    },
    focusMain: async () => window.focus(),
    origin: async () => ({ x: window.screenX, y: window.screenY, scale: 1 }),
    refused: (error: string) => {
      if (told) return;
      told = true;
      notice("**The chat stays in this tab:** {error}. Allow pop-ups for this page to give it a window of its own.", { error });
    },
  };
}
