// The chat window's page. Its content arrives with the chat subsystem; until then the page
// only opens its bridge so that named events addressed to it are delivered.
import { getBridge } from "./shell";

getBridge();
