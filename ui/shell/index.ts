// The only door from the pages to the native core. The transport is chosen once, on first
// use: the WebKit message handler when the desktop shell installed one, else the browser
// mode's WebSocket.

import { Bridge, CORE_LOST } from "./Bridge";
import { BrowserTransport, socketUrl } from "./browser";
import { hasWebKitHandler, installDeliver, WebKitTransport } from "./webkit";

export { Channel } from "./Channel";
export { Bridge, CLOSE_REQUESTED, CORE_LOST } from "./Bridge";

let bridge: Bridge | null = null;

function connectBridge(): Bridge {
  if (hasWebKitHandler(window)) {
    const b = new Bridge(new WebKitTransport(window));
    installDeliver(window, (m) => b.deliver(m), (batch) => b.deliverBatch(batch));
    return b;
  }
  let b: Bridge | null = null;
  const transport = new BrowserTransport(
    socketUrl(location.href),
    (m) => b!.deliver(m),
    (reason) => b!.lose(reason),
    (batch) => b!.deliverBatch(batch),
  );
  b = new Bridge(transport);
  return b;
}

// On the desktop the core may deliver (a close request, a named event) before the page's first
// call, so the delivery hook goes in as soon as the shell is loaded there.
if (typeof window !== "undefined" && hasWebKitHandler(window)) queueMicrotask(() => getBridge());

/** The page's bridge, created on first use. */
export function getBridge(): Bridge {
  return (bridge ??= connectBridge());
}

/** Replaces the bridge (tests and tools that bring their own transport). */
export function useBridge(b: Bridge): void {
  bridge = b;
}

/** Calls a core command with one argument object; rejects with the core's error text. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return getBridge().invoke<T>(cmd, args);
}

/** Subscribes to a named event sent to this window; returns the unsubscribe function. */
export function listen<T = unknown>(event: string, callback: (payload: T) => void): () => void {
  return getBridge().listen(event, callback as (payload: unknown) => void);
}

/** Sends a named event to the window with that label. */
export function emitTo(label: string, event: string, payload: unknown): Promise<null> {
  return getBridge().windowCall<null>("emit_to", { label, event, payload });
}

/** Runs `handler` when the user asks to close this window; calling `preventClose` inside the
 * handler keeps the window open (desktop only). */
export function onCloseRequested(handler: (preventClose: () => void) => void): () => void {
  const b = getBridge();
  return b.listen("close-requested", () => handler(() => b.preventClose()));
}

/** Runs `handler` once the page has lost the core for good (the browser mode's socket closed). */
export function onCoreLost(handler: (reason: string) => void): () => void {
  return getBridge().listen(CORE_LOST, (reason) => handler(String(reason)));
}

const win = <T>(call: string, args: Record<string, unknown> = {}) =>
  getBridge().windowCall<T>(call, args);

/** Sets the window's title. A browser tab's title is its page's title, so there the page sets
 * it itself instead of asking a shell that has no window to set. */
export const setTitle = (title: string): Promise<null> => {
  if (typeof document !== "undefined") document.title = title;
  const desktop = typeof window !== "undefined" && hasWebKitHandler(window);
  return desktop ? win<null>("set_title", { title }) : Promise.resolve(null);
};
export const requestAttention = (critical: boolean) => win<null>("request_attention", { critical });
export const setAlwaysOnTop = (enabled: boolean) => win<null>("set_always_on_top", { enabled });
export const setFocus = () => win<null>("set_focus");
export const outerPosition = () => win<{ x: number; y: number }>("outer_position");
export const setPosition = (x: number, y: number) => win<null>("set_position", { x, y });
export const innerSize = () => win<{ width: number; height: number }>("inner_size");
export const setSize = (width: number, height: number) => win<null>("set_size", { width, height });
export const scaleFactor = () => win<number>("scale_factor");
export const startDragging = () => win<null>("start_dragging");
/** Starts a native resize from an edge or corner: "NorthWest", "NorthEast", "SouthWest",
 * "SouthEast" (and the four sides by their names). */
export const startResizeDragging = (direction: string) => win<null>("start_resize_dragging", { direction });
/** The top-left corner of the page's area on screen, physical px. */
export const innerPosition = () => win<{ x: number; y: number }>("inner_position");
/** From now on the window sends "moved" events (payload: its outer position) as it moves. */
export const watchMoves = () => win<null>("watch_moves");
/** True in the desktop client, false in a browser tab. */
export const isDesktop = (): boolean => typeof window !== "undefined" && hasWebKitHandler(window);
export const closeWindow = () => win<null>("close");
export const windowLabel = () => win<string>("label");
