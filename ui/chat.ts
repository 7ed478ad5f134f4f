// The chat window's page: a chat pane fed by its owner window's ChatBridge.
import { ChatWindowPage } from "./chat/chatWindow";
import {
  emitTo,
  innerSize,
  invoke,
  isDesktop,
  listen,
  onCloseRequested,
  outerPosition,
  scaleFactor,
  startDragging,
  startResizeDragging,
  watchMoves,
  windowLabel,
} from "./shell";

const desktop = isDesktop();
// A browser pop-up has no native drags or window calls; the page reads its own geometry.
const none = () => Promise.resolve(null);
const page = new ChatWindowPage(document, {
  label: windowLabel,
  emitTo,
  listen,
  startDragging: desktop ? startDragging : none,
  startResizeDragging: desktop ? startResizeDragging : none,
  outerPosition: desktop ? outerPosition : () => Promise.resolve({ x: window.screenX, y: window.screenY }),
  innerSize: desktop ? innerSize : () => Promise.resolve({ width: window.innerWidth, height: window.innerHeight }),
  scaleFactor: desktop ? scaleFactor : () => Promise.resolve(1),
  watchMoves: desktop ? watchMoves : none,
  onCloseRequested: (handler) => void onCloseRequested(handler),
  setTranslucent: desktop ? (on) => invoke("set_translucent", { enabled: on }) : none,
});
page.start().catch((error: unknown) => console.error("chat window failed to start", error));
