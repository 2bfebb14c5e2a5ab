// What typed text becomes: the address sent to the host, or the message in the status bar.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { chrome, eventually, loadedAddresses, nthLoad, startShell, submit } from "./steps.js";

const search = (query) => `https://www.google.com/search?q=${query}`;

const OPENED = [
  ["example.com", "https://example.com/"],
  ["Sub.Example.COM:8080/a/b?x=1#frag", "https://sub.example.com:8080/a/b?x=1#frag"],
  ["  example.org  ", "https://example.org/"],
  ["localhost", "http://localhost/"],
  ["localhost:3000", "http://localhost:3000/"],
  ["localhost/path?q", "http://localhost/path?q"],
  ["127.0.0.1", "http://127.0.0.1/"],
  ["127.10.20.30:8080/x", "http://127.10.20.30:8080/x"],
  ["[::1]:8000", "http://[::1]:8000/"],
  ["192.168.1.1", "https://192.168.1.1/"],
  ["10.0.0.1:81", "https://10.0.0.1:81/"],
  ["[2001:db8::1]", "https://[2001:db8::1]/"],
  ["HTTPS://EXAMPLE.COM", "https://example.com/"],
  ["http:example.net", "http://example.net/"],
  ["http://example.com/with space", "http://example.com/with%20space"],
  ["my_host-1.example", "https://my_host-1.example/"],
];

const SEARCHED = [
  ["hello", search("hello")],
  ["several words here", search("several+words+here")],
  ["bücher.de", search("b%C3%BCcher.de")],
  ["example.com.", search("example.com.")],
  ["someone@example.com", search("someone%40example.com")],
  ["example.com/a b", search("example.com%2Fa+b")],
  ["C++ ~tilde* a-b.c_d", search("C%2B%2B+%7Etilde*+a-b.c_d")],
];

const REFUSED = [
  ["http://user@example.com", "Enter an address without a username or password."],
  ["https://user:secret@example.com/", "Enter an address without a username or password."],
  ["user:secret@example.com", "Only HTTP and HTTPS addresses can be opened."],
  ["mailto:someone@example.com", "Only HTTP and HTTPS addresses can be opened."],
  ["file:///etc/passwd", "Only HTTP and HTTPS addresses can be opened."],
  ["about:blank", "Only HTTP and HTTPS addresses can be opened."],
  ["javascript:alert(1)", "Only HTTP and HTTPS addresses can be opened."],
  ["ftp://example.com/", "Only HTTP and HTTPS addresses can be opened."],
];

describe("the address field", () => {
  let shell;
  before(async () => {
    shell = await startShell();
  });
  after(() => shell.close());

  test("opens web addresses and searches everything else", async () => {
    let count = 0;
    for (const [typed, expected] of [...OPENED, ...SEARCHED]) {
      await submit(shell, "address", typed);
      count += 1;
      assert.equal(await nthLoad(shell, count), expected, `typed ${JSON.stringify(typed)}`);
    }
  });

  test("refuses other schemes and credentials in the status bar and keeps the text", async () => {
    const loads = (await loadedAddresses(shell)).length;
    for (const [typed, message] of REFUSED) {
      await submit(shell, "address", typed);
      await eventually(async () => (await chrome(shell)).status === message);
      assert.equal(await shell.page.inputValue("#address"), typed);
    }
    // The parser's own words for a web scheme that does not parse.
    const typed = "http://[not-ipv6]/";
    const parserMessage = await shell.page.evaluate((text) => {
      try {
        new URL(text);
      } catch (error) {
        return error.message;
      }
      return null;
    }, typed);
    assert.ok(parserMessage);
    await submit(shell, "address", typed);
    await eventually(async () => (await chrome(shell)).status === parserMessage);
    assert.equal((await loadedAddresses(shell)).length, loads, "nothing was sent to the host");
  });

  test("loses the focus once a load starts and shows the resolved address", async () => {
    const count = (await loadedAddresses(shell)).length;
    await shell.page.focus("#address");
    await shell.page.fill("#address", "Example.com/Path");
    // The press on Go must not take the focus away before the form is submitted.
    const go = await shell.page.locator("#go").boundingBox();
    await shell.page.mouse.move(go.x + go.width / 2, go.y + go.height / 2);
    await shell.page.mouse.down();
    assert.equal(await shell.page.evaluate(() => document.activeElement.id), "address");
    await shell.page.mouse.up();
    assert.equal(await nthLoad(shell, count + 1), "https://example.com/Path");
    await eventually(async () => {
      const { focused, address } = await chrome(shell);
      return focused !== "address" && address === "https://example.com/Path";
    });
  });

  test("Escape puts the tab's address back and selects it", async () => {
    await shell.page.fill("#address", "half typed");
    await shell.page.press("#address", "Escape");
    const field = await shell.page.evaluate(() => {
      const input = document.getElementById("address");
      return { value: input.value, start: input.selectionStart, end: input.selectionEnd };
    });
    assert.deepEqual(field, { value: "https://example.com/Path", start: 0, end: field.value.length });
  });
  test("Enter loads once, even when the engine spends the key on its suggestions list", async () => {
    // WebKit closes an open suggestions list on Enter instead of submitting; preventing the key's
    // default in the page plays that part here.
    for (const swallowed of [false, true]) {
      const count = (await loadedAddresses(shell)).length;
      await shell.page.evaluate((swallow) => {
        window.__swallowEnter = swallow;
        if (!window.__swallowInstalled) {
          window.__swallowInstalled = true;
          window.addEventListener(
            "keydown",
            (event) => event.key === "Enter" && window.__swallowEnter && event.preventDefault(),
            true,
          );
        }
      }, swallowed);
      await submit(shell, "address", `example.com/enter-${swallowed}`);
      assert.equal(await nthLoad(shell, count + 1), `https://example.com/enter-${swallowed}`);
      // The fallback runs from a zero-delay timer; once a later timer has run, it has had its turn.
      await shell.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
      assert.equal((await loadedAddresses(shell)).length, count + 1, `one load (swallowed: ${swallowed})`);
    }
    await shell.page.evaluate(() => {
      window.__swallowEnter = false;
    });
  });
});

describe("the search box and the start page field", () => {
  test("each form resolves its own way and empties itself only after a load", async () => {
    const shell = await startShell();
    try {
      const cases = [
        // [field, typed, expected load or status message, field afterwards]
        ["search", "example.com", { load: search("example.com") }, ""],
        ["search", "  two words ", { load: search("two+words") }, ""],
        ["start-search", "example.org", { load: "https://example.org/" }, ""],
      ];
      let count = 0;
      for (const [field, typed, expected, afterwards] of cases) {
        // The start page shows only while the tab has no address.
        if (field === "start-search") {
          await shell.page.click("#new-tab");
          await eventually(async () => (await chrome(shell)).shown.includes("start"));
        }
        await submit(shell, field, typed);
        count += 1;
        assert.equal(await nthLoad(shell, count), expected.load);
        await eventually(async () => (await shell.page.inputValue(`#${field}`)) === afterwards);
      }

      await shell.page.click("#new-tab");
      await submit(shell, "start-search", "file:///etc/hosts");
      await eventually(async () => (await chrome(shell)).status === "Only HTTP and HTTPS addresses can be opened.");
      assert.equal(await shell.page.inputValue("#start-search"), "file:///etc/hosts");
      assert.equal((await loadedAddresses(shell)).length, count);
    } finally {
      await shell.close();
    }
  });

  test("a load the host refuses keeps the typed text and shows the error page", async () => {
    // [field, first load of its tab or a later one, the command that fails]
    const cases = [
      ["search", "open_page"],
      ["search", "navigate_page"],
      ["start-search", "open_page"],
    ];
    for (const [field, refused] of cases) {
      const shell = await startShell({
        answers: {
          [refused]: (args) => (refused === "open_page" || args.action === "load" ? { reject: "The page view is gone." } : null),
        },
      });
      try {
        if (refused === "navigate_page") {
          await submit(shell, "address", "example.com");
          await nthLoad(shell, 1);
        }
        const before = (await loadedAddresses(shell)).length;
        await submit(shell, field, "kittens");
        await nthLoad(shell, before + 1);
        await eventually(async () => (await chrome(shell)).shown.includes("error"));
        const { errorText, status } = await chrome(shell);
        assert.deepEqual([errorText, status], ["The page view is gone.", "Page unavailable"], `${field} ${refused}`);
        assert.equal(await shell.page.inputValue(`#${field}`), "kittens", `${field} ${refused}`);
      } finally {
        await shell.close();
      }
    }
  });

  test("blank text does nothing in any of the three forms", async () => {
    const shell = await startShell();
    try {
      for (const field of ["address", "search", "start-search"]) {
        await submit(shell, field, "   ");
      }
      // A load that does happen afterwards is the first one.
      await submit(shell, "address", "example.com");
      assert.equal(await nthLoad(shell, 1), "https://example.com/");
      assert.deepEqual(await loadedAddresses(shell), ["https://example.com/"]);
      assert.equal((await chrome(shell)).status, "Loading…");
    } finally {
      await shell.close();
    }
  });
});

describe("outside the desktop host", () => {
  test("a submitted address only asks for the desktop app, and no text is lost", async () => {
    const shell = await startShell({ host: false });
    try {
      for (const field of ["address", "search", "start-search"]) {
        await submit(shell, field, "example.com");
        await eventually(async () => (await chrome(shell)).status === "Launch the desktop app to open web pages.");
        assert.equal(await shell.page.inputValue(`#${field}`), "example.com");
      }
      const { tabs, shown } = await chrome(shell);
      assert.deepEqual(tabs, ["New Tab"]);
      assert.deepEqual(shown, ["start"]);
      assert.deepEqual(await shell.calls(), []);
      assert.deepEqual(shell.errors, []);
    } finally {
      await shell.close();
    }
  });
});
