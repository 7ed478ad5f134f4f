// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { shownVersion, UpdateChecker, updatePrompt, type UpdateCheckDeps } from "./updates";

function setup(overrides: Partial<UpdateCheckDeps> = {}) {
  const button = document.createElement("button");
  button.hidden = true;
  const replies: Array<() => Promise<unknown>> = [];
  const invoke = vi.fn(async (cmd: string) => {
    const next = replies.shift();
    if (!next) throw new Error(`unexpected ${cmd}`);
    return next();
  }) as unknown as UpdateCheckDeps["invoke"];
  const deps: UpdateCheckDeps = {
    label: "main",
    button,
    invoke,
    confirm: vi.fn(async () => true),
    toast: vi.fn(),
    log: vi.fn(),
    setInterval: vi.fn(),
    ...overrides,
  };
  return { button, replies, deps, checker: new UpdateChecker(deps) };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("update button", () => {
  it.each([
    ["0.2.0", "0.2"],
    ["1.0.0", "1.0"],
    ["0.1.13", "0.1.13"],
    ["2.0.0-rc.1", "2.0.0-rc.1"],
  ])("shows %s as %s", (version, shown) => expect(shownVersion(version)).toBe(shown));

  it("builds the prompt from the version, the trimmed notes and the warning", () => {
    expect(updatePrompt({ version: "0.2.0", notes: "  Mapa novo \n" })).toBe(
      "Veldrane Client 0.2.0 is available.\n\nMapa novo\n\nUpdating closes the client, with every window and connection, and opens the new version.",
    );
    expect(updatePrompt({ version: "0.2.0", notes: "   " })).toBe(
      "Veldrane Client 0.2.0 is available.\n\nUpdating closes the client, with every window and connection, and opens the new version.",
    );
  });

  it("checks only in the main window, at start and hourly", async () => {
    const other = setup({ label: "main-2" });
    other.checker.start();
    expect(other.deps.invoke).not.toHaveBeenCalled();
    expect(other.deps.setInterval).not.toHaveBeenCalled();

    const main = setup();
    main.replies.push(async () => ({ version: "0.2.0", notes: null }));
    main.checker.start();
    await flush();
    expect(main.deps.setInterval).toHaveBeenCalledWith(expect.any(Function), 3_600_000);
    expect(main.button.hidden).toBe(false);
    expect(main.button.textContent).toBe("Update to 0.2");
  });

  it("hides the button when there is no update or the check fails", async () => {
    const { checker, replies, button, deps } = setup();
    button.hidden = false;
    replies.push(async () => null);
    await checker.check();
    expect(button.hidden).toBe(true);
    replies.push(async () => ({ version: "0.3.0", notes: null }));
    await checker.check();
    expect(button.hidden).toBe(false);
    replies.push(async () => Promise.reject("could not fetch the update endpoint: timeout"));
    await checker.check();
    expect(button.hidden).toBe(true);
    expect(deps.log).toHaveBeenCalledWith("update check failed", "could not fetch the update endpoint: timeout");
  });

  it("asks first, installs once however often it is pressed, and says Updating…", async () => {
    let finishInstall!: () => void;
    const { checker, replies, button, deps } = setup();
    replies.push(async () => ({ version: "0.2.0", notes: "Notas" }));
    await checker.check();
    replies.push(() => new Promise<void>((r) => (finishInstall = r)));
    const first = checker.press();
    const second = checker.press();
    await flush();
    expect(deps.confirm).toHaveBeenCalledWith(expect.stringContaining("Notas"), "Update now");
    expect(button.disabled).toBe(true);
    expect(button.textContent).toBe("Updating…");
    expect((deps.invoke as unknown as ReturnType<typeof vi.fn>).mock.calls.filter((c) => c[0] === "install_update")).toHaveLength(1);
    // A check while installing leaves everything as it is.
    await checker.check();
    expect(button.textContent).toBe("Updating…");
    finishInstall();
    await Promise.all([first, second]);
  });

  it("does nothing when the player cancels", async () => {
    const { checker, replies, button, deps } = setup({ confirm: vi.fn(async () => false) });
    replies.push(async () => ({ version: "0.2.0", notes: null }));
    await checker.check();
    await checker.press();
    expect(button.disabled).toBe(false);
    expect((deps.invoke as unknown as ReturnType<typeof vi.fn>).mock.calls.map((c) => c[0])).toEqual(["check_update"]);
  });

  it("reports a failed install, gives the button back and checks again at once", async () => {
    const { checker, replies, button, deps } = setup();
    replies.push(async () => ({ version: "0.2.0", notes: null }));
    await checker.check();
    replies.push(async () => Promise.reject("Signature verification failed"));
    replies.push(async () => ({ version: "0.2.0", notes: null }));
    await checker.press();
    expect(deps.toast).toHaveBeenCalledWith("Update failed: Signature verification failed");
    expect(button.disabled).toBe(false);
    expect(button.textContent).toBe("Update to 0.2");
    expect((deps.invoke as unknown as ReturnType<typeof vi.fn>).mock.calls.map((c) => c[0])).toEqual([
      "check_update",
      "install_update",
      "check_update",
    ]);
  });
});
