// The shell harness itself: the fake host's answers, its events, menus and window, storage and
// the document's security policy. Pages act through page.evaluate so nothing here depends on the
// shell document's content. The bridge the pages call is the framework's own (bridge.test.js).
import { test } from "node:test";
import assert from "node:assert/strict";
import { BLANK, CONTENT_SECURITY_POLICY, defer, eventually, inPage, openShell } from "./harness.js";

test("the fake host answers as the test says and refuses other commands as the grant does", async (t) => {
  const shell = await openShell({ html: BLANK, answers: { present_page: (args) => (args.id === 9 ? { reject: "No tab 9." } : null) } });
  t.after(() => shell.close());

  const cases = [
    { command: "open_page", args: { id: 1, url: "https://example.com/" }, expect: { value: null } },
    {
      command: "page_state",
      args: { id: 1 },
      expect: { value: { canGoBack: false, canGoForward: false, loading: null, url: null } },
    },
    { command: "present_page", args: { id: 9 }, expect: { rejected: "No tab 9.", type: "string" } },
    { command: "present_page", args: { id: 1 }, expect: { value: null } },
    {
      command: "format_disk",
      args: {},
      expect: { rejected: 'The command "format_disk" is not allowed for the web view "shell".', type: "string" },
    },
  ];
  for (const { command, args, expect } of cases) {
    const result = await inPage(shell, (host, command, args) => host.invoke(command, args), command, args);
    assert.deepEqual(result, expect, command);
  }

  assert.deepEqual(
    (await shell.calls()).map((call) => call.command),
    ["open_page", "page_state", "present_page", "present_page", "format_disk"],
  );
  assert.deepEqual(await shell.calls("present_page"), [
    { command: "present_page", args: { id: 9 } },
    { command: "present_page", args: { id: 1 } },
  ]);

  // A handler may be replaced, and null brings the default back.
  shell.answer("page_state", async () => ({ canGoBack: true, canGoForward: false, loading: false, url: "https://a.test/" }));
  assert.equal((await inPage(shell, (host) => host.invoke("page_state", { id: 1 }))).value.canGoBack, true);
  shell.answer("page_state", null);
  assert.equal((await inPage(shell, (host) => host.invoke("page_state", { id: 1 }))).value.canGoBack, false);
});

test("the fake window keeps its maximized state across toggles", async (t) => {
  const shell = await openShell({ html: BLANK });
  t.after(() => shell.close());
  const run = (fn) => inPage(shell, fn).then((result) => result.value);

  assert.equal(await run((host) => host.window.isMaximized()), false);
  await run((host) => host.window.toggleMaximize());
  assert.equal(await run((host) => host.window.isMaximized()), true);
  await run((host) => host.window.minimize());
  await run((host) => host.window.close());
  assert.deepEqual(shell.window, { maximized: true, minimized: true, closed: true, fullScreen: false });

  shell.answer("window.minimize", () => ({ reject: "The window manager refused." }));
  assert.deepEqual(await inPage(shell, (host) => host.window.minimize()), {
    rejected: "The window manager refused.",
    type: "string",
  });
  assert.deepEqual(
    (await shell.calls((call) => call.command.startsWith("window."))).map((call) => call.command),
    ["window.is_maximized", "window.toggle_maximize", "window.is_maximized", "window.minimize", "window.close", "window.minimize"],
  );
});

test("without the host there is no channel, no bridge and nothing is recorded", async (t) => {
  const shell = await openShell({ host: false, html: BLANK });
  t.after(() => shell.close());
  assert.deepEqual(await shell.page.evaluate(() => ["webkit" in window, "tavrolinHost" in window]), [false, false]);
  assert.deepEqual(await shell.calls(), []);
});

test("deferred calls are answered out of order and the page sees each answer", async (t) => {
  const shell = await openShell({ html: BLANK, answers: { page_state: defer } });
  t.after(() => shell.close());

  await shell.page.evaluate(() => {
    window.answers = [];
    for (const id of [1, 2]) {
      window.tavrolinHost.invoke("page_state", { id }).then(
        (value) => window.answers.push({ id, value }),
        (text) => window.answers.push({ id, text }),
      );
    }
  });
  const first = await shell.nextCall("page_state");
  const second = await shell.nextCall("page_state");
  assert.deepEqual([first.args, second.args], [{ id: 1 }, { id: 2 }]);

  await second.resolve({ canGoBack: true, canGoForward: false, loading: false, url: "https://b.test/" });
  assert.deepEqual(await shell.page.evaluate(() => window.answers.map((answer) => answer.id)), [2]);
  await first.reject("The page is gone.");
  assert.deepEqual(await shell.page.evaluate(() => window.answers), [
    { id: 2, value: { canGoBack: true, canGoForward: false, loading: false, url: "https://b.test/" } },
    { id: 1, text: "The page is gone." },
  ]);

  // A waiting nextCall holds a call even when its command is not deferred.
  const pending = shell.nextCall("close_page");
  const closed = shell.page.evaluate(() => window.tavrolinHost.invoke("close_page", { id: 1 }).then(() => "closed"));
  const call = await pending;
  await call.resolve(null);
  assert.equal(await closed, "closed");

  await assert.rejects(shell.nextCall("open_page", { timeout: 100 }), /no call of open_page within 100 ms/);
});

test("host events reach the document only while it listens, as the host sends them", async (t) => {
  const shell = await openShell({ html: BLANK });
  t.after(() => shell.close());

  await shell.page.evaluate(async () => {
    window.received = [];
    window.stop = await window.tavrolinHost.listen("browser:page", (payload) => window.received.push(payload));
  });
  assert.equal(await shell.emit("browser:page", { id: 1, url: "https://a.test/", loading: true }), true);
  assert.equal(await shell.emit("browser:open", "https://b.test/"), false);
  await shell.page.evaluate(() => window.stop());
  assert.equal(await shell.emit("browser:page", { id: 1, loading: false }), false);

  assert.deepEqual(await shell.page.evaluate(() => window.received), [{ id: 1, url: "https://a.test/", loading: true }]);
  assert.deepEqual(await shell.calls(["event.listen", "event.unlisten"]), [
    { command: "event.listen", args: { event: "browser:page" } },
    { command: "event.unlisten", args: { event: "browser:page" } },
  ]);

  // A new document listens for nothing until it asks again.
  await shell.page.evaluate(() => window.tavrolinHost.listen("browser:open", () => {}));
  assert.equal(await shell.emit("browser:open", "https://b.test/"), true);
  await shell.page.reload();
  assert.equal(await shell.emit("browser:open", "https://b.test/"), false);
});

test("menus are listed, popped up, chosen from and dismissed", async (t) => {
  const shell = await openShell({ html: BLANK });
  t.after(() => shell.close());

  await shell.page.evaluate(async () => {
    window.log = [];
    window.menu = await window.tavrolinHost.menu.create([
      { text: "Open", enabled: true, onChoose: () => window.log.push("open") },
      { separator: true },
      { text: "Status bar", enabled: true, checked: true, onChoose: () => window.log.push("status") },
      { text: "Print", enabled: false, onChoose: () => window.log.push("print") },
    ]);
    window.menu.popup({ x: 10, y: 20 }).then(() => window.log.push("settled"));
  });
  await eventually(async () => (await shell.menus())[0]?.open);
  assert.deepEqual(await shell.menus(), [
    {
      id: 1,
      entries: [
        { text: "Open", enabled: true },
        { separator: true },
        { text: "Status bar", enabled: true, checked: true },
        { text: "Print", enabled: false },
      ],
      open: true,
      at: { x: 10, y: 20 },
      closed: false,
    },
  ]);

  await assert.rejects(shell.chooseMenuEntry("Print"), /disabled/);
  await assert.rejects(shell.chooseMenuEntry("Save"), /no entry "Save"/);
  await shell.chooseMenuEntry("Status bar");
  await eventually(async () => (await shell.page.evaluate(() => window.log)).length === 2);
  assert.deepEqual(await shell.page.evaluate(() => window.log), ["status", "settled"]);
  await assert.rejects(shell.dismissMenu(), /No menu is open/);

  // Popped up at the cursor, then dismissed: nothing is chosen.
  await shell.page.evaluate(() => {
    window.menu.popup().then(() => window.log.push("dismissed"));
  });
  await eventually(async () => (await shell.menus())[0].open);
  assert.equal((await shell.menus())[0].at, null);
  await shell.dismissMenu();
  await eventually(async () => (await shell.page.evaluate(() => window.log)).includes("dismissed"));

  await shell.page.evaluate(() => window.menu.close());
  const again = await shell.page.evaluate(() => window.menu.popup().then(() => "settled", (text) => text));
  assert.equal(again, "That menu does not exist.");
  assert.deepEqual(
    (await shell.calls(["menu.create", "menu.popup", "resource.close"])).map((call) => call.command),
    ["menu.create", "menu.popup", "menu.popup", "resource.close", "menu.popup"],
  );
});

test("the built document is served with the host's content security policy", async (t) => {
  const shell = await openShell();
  t.after(() => shell.close());

  // The bundled script and style sheet load under the policy.
  const loaded = await shell.page.evaluate(() =>
    performance.getEntriesByType("resource").map((entry) => new URL(entry.name).pathname),
  );
  assert.ok(loaded.some((name) => /^\/assets\/index-[^/]+\.js$/.test(name)), loaded.join(" "));
  assert.ok(loaded.some((name) => /^\/assets\/index-[^/]+\.css$/.test(name)), loaded.join(" "));
  assert.deepEqual(shell.errors, []);

  const response = await fetch(`${shell.origin}/`);
  assert.equal(response.headers.get("content-security-policy"), CONTENT_SECURITY_POLICY);
  assert.equal((await fetch(`${shell.origin}/%2e%2e/%2e%2e/etc/passwd`)).status, 404);

  const outcome = await shell.page.evaluate(
    () =>
      new Promise((resolve) => {
        document.addEventListener("securitypolicyviolation", (event) => resolve(event.violatedDirective), { once: true });
        const script = document.createElement("script");
        script.textContent = "window.inlineRan = true;";
        document.head.append(script);
      }),
  );
  assert.equal(outcome, "script-src-elem");
  assert.equal(await shell.page.evaluate(() => window.inlineRan), undefined);
});

test("storage is seeded before the document loads, or throws on every access", async (t) => {
  const seeded = await openShell({ html: BLANK, storage: { interfaceSize: "125", hiddenBars: ["menu"] } });
  t.after(() => seeded.close());
  assert.deepEqual(await seeded.page.evaluate(() => [localStorage.getItem("interfaceSize"), localStorage.getItem("hiddenBars")]), [
    "125",
    '["menu"]',
  ]);
  await seeded.page.evaluate(() => localStorage.setItem("pageZoom", "1.5"));
  assert.deepEqual(await seeded.storage(), { interfaceSize: "125", hiddenBars: '["menu"]', pageZoom: "1.5" });

  const broken = await openShell({ html: BLANK, storage: "throws" });
  t.after(() => broken.close());
  const attempts = await broken.page.evaluate(() =>
    [() => localStorage.getItem("favorites"), () => localStorage.setItem("favorites", "[]"), () => localStorage.length].map(
      (attempt) => {
        try {
          attempt();
          return "ran";
        } catch (error) {
          return error.name;
        }
      },
    ),
  );
  assert.deepEqual(attempts, ["SecurityError", "SecurityError", "SecurityError"]);
  assert.deepEqual(await broken.storage(), {});
});

test("context options reach the page", async (t) => {
  const shell = await openShell({ html: BLANK, userAgent: "TavrolinTest/1.0", deviceScaleFactor: 2, viewport: { width: 900, height: 600 } });
  t.after(() => shell.close());
  assert.deepEqual(
    await shell.page.evaluate(() => [navigator.userAgent, devicePixelRatio, innerWidth, innerHeight]),
    ["TavrolinTest/1.0", 2, 900, 600],
  );
});
