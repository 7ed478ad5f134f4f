// Drives the desktop bridge from a real page. The window `main` opens a second window, hears
// from it through a named event, writes what it saw with save_map and closes itself; the
// second window reports and closes too, so the program ends on its own.
const label = window.__veldrane_label;
const waiting = new Map();
const events = [];
let nextId = 1;
let onEvent = () => {};

window.__veldrane = {
  deliver(message) {
    if (message.id !== undefined && waiting.has(message.id)) {
      waiting.get(message.id)(message);
      waiting.delete(message.id);
    } else if (message.event !== undefined) {
      events.push(message);
      onEvent(message);
    }
  },
};

// Messages go as JSON text, as the client's pages send them; `asValue` posts the object itself,
// which the shell takes as well.
function send(message, asValue = false) {
  return new Promise((resolve) => {
    const id = nextId++;
    waiting.set(id, resolve);
    const full = { id, ...message };
    window.webkit.messageHandlers.veldrane.postMessage(asValue ? full : JSON.stringify(full));
  });
}
const cmd = (name, args = {}) => send({ cmd: name, args });
const win = (name, args = {}) => send({ win: name, args });

async function runMain() {
  const seen = {};
  seen.label = (await win("label")).ok;
  seen.inlineScriptRan = window.__inlineScriptRan === true;
  const scale = (await win("scale_factor")).ok;
  const size = (await win("inner_size")).ok;
  seen.mainSize = { width: size.width / scale, height: size.height / scale };
  seen.platform = (await send({ cmd: "platform", args: {} }, true)).ok;
  seen.unknown = (await cmd("no_such_command")).err;
  seen.badArgs = (await cmd("load_map", { world: 1, character: "c" })).err;
  seen.notSound = (await cmd("read_sound", { path: "/tmp/x.txt" })).err;
  seen.unknownWindowCall = (await win("no_such_call")).err;
  seen.devBuild = (await cmd("is_dev_build")).ok;
  seen.beep = (await cmd("system_beep")).ok;
  seen.opaque = await cmd("set_translucent", { enabled: false });
  const hello = new Promise((resolve) => (onEvent = resolve));
  seen.newWindow = await cmd("new_window", { width: 300 });
  seen.hello = await hello;
  seen.scale = (await win("scale_factor")).ok;
  // A stored map comes back as the text of its file, delivered as it stands; one sent with its
  // keys in the stored order is stored as the text the page sent.
  const stored = { version: 1, rooms: [{ num: 7, name: "Praça \"9\"", exits: { n: 8 } }] };
  await cmd("save_map", { world: "bridge", character: "stored", map: stored });
  seen.loadedBack = (await cmd("load_map", { world: "bridge", character: "stored" })).ok;
  const written = { rooms: [{ exits: { d: 1, n: 8 }, name: "Sé", num: 9 }], version: 1 };
  await cmd("save_map", { world: "bridge", character: "written", map: written });
  seen.writtenBack = (await cmd("load_map", { world: "bridge", character: "written" })).ok;
  const saved = await cmd("save_map", { world: "bridge", character: "main", map: seen });
  if (saved.err) throw new Error(saved.err);
  await win("close");
}

async function runOther() {
  const size = (await win("inner_size")).ok;
  const scale = (await win("scale_factor")).ok;
  await win("emit_to", { label: "main", event: "hello", payload: { from: label, width: size.width / scale } });
  await win("close");
}

(label === "main" ? runMain() : runOther()).catch((e) => {
  cmd("save_map", { world: "bridge", character: "failed", map: { error: String(e) } });
});
