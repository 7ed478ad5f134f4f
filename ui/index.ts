// The main page's entry point: the client controller runs the window.
import { ClientController } from "./controller/ClientController";

const controller = new ClientController();
controller.start().catch((error: unknown) => {
  console.error("start-up failed", error);
  document.body.textContent = `Failed to start: ${String(error)}`;
});
