// The chat window's page: a chat pane fed by its owner window's ChatBridge.
import { ChatWindowPage } from "./chat/chatWindow";
import {
  emitTo,
  innerSize,
  invoke,
  listen,
  onCloseRequested,
  outerPosition,
  scaleFactor,
  startDragging,
  startResizeDragging,
  watchMoves,
  windowLabel,
} from "./shell";

const page = new ChatWindowPage(document, {
  label: windowLabel,
  emitTo,
  listen,
  startDragging,
  startResizeDragging,
  outerPosition,
  innerSize,
  scaleFactor,
  watchMoves,
  onCloseRequested: (handler) => void onCloseRequested(handler),
  setTranslucent: (on) => invoke("set_translucent", { enabled: on }),
});
page.start().catch((error: unknown) => console.error("chat window failed to start", error));
