// What pages fail at and ask for, against the fake host: the load failure page and its
// certificate warnings, the notice bar and the stored site permissions, the page dialogs and the
// question before a form is sent again.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { chooseFrom } from "./menu-steps.js";
import {
  chrome,
  click,
  eventually,
  loadInCurrentTab,
  loadedAddresses,
  openTabs,
  pageEvent,
  presentedLast,
  selectButtonOf,
  withShell,
} from "./steps.js";

const SITE = "https://example.com";
const PAGE = "https://example.com/";

// What the new parts of the chrome show, read in one go.
function asks(shell) {
  return shell.page.evaluate(() => {
    const byId = (id) => document.getElementById(id);
    const shown = (id) => !byId(id).hidden;
    return {
      failure: shown("load-failure")
        ? {
            title: byId("load-failure").querySelector("h1").textContent,
            address: byId("load-failure-address").textContent,
            reason: byId("load-failure-reason").textContent,
            buttons: ["load-failure-retry", "load-failure-back", "load-failure-anyway"]
              .filter(shown)
              .map((id) => byId(id).textContent),
          }
        : null,
      scheme: byId("scheme").hidden ? null : byId("scheme").textContent,
      warning: byId("address-form").hasAttribute("data-warning"),
      notice: shown("notice-bar")
        ? [byId("notice-text").textContent, ...["notice-allow", "notice-block", "notice-popups"].filter(shown).map((id) => byId(id).textContent)]
        : null,
      dialog: shown("page-dialog")
        ? {
            heading: byId("page-dialog-heading").textContent,
            message: byId("page-dialog-message").textContent,
            input: shown("page-dialog-input") ? byId("page-dialog-input").value : null,
            stop: shown("page-dialog-stop-row"),
            buttons: ["page-dialog-ok", "page-dialog-cancel"].filter(shown).map((id) => byId(id).textContent),
          }
        : null,
      status: byId("status").textContent,
      permissions: shown("site-permissions")
        ? [...byId("site-permissions-list").querySelectorAll(".site-permission")].map((row) =>
            [...row.querySelectorAll("span")].map((span) => span.textContent),
          )
        : null,
    };
  });
}

function failLoad(shell, id, fields) {
  return shell.emit("browser:load-failed", { id, url: PAGE, reason: "refused", message: "Could not connect", certificate: null, ...fields });
}

function commit(shell, id, fields) {
  return shell.emit("browser:committed", { id, url: PAGE, security: "secure", problems: [], formData: false, ...fields });
}

async function loadedPage(shell, address = "example.com") {
  await loadInCurrentTab(shell, address);
  await pageEvent(shell, 1, { url: PAGE, loading: true });
  await commit(shell, 1, {});
  await pageEvent(shell, 1, { url: PAGE, loading: false });
}

describe("load failures", () => {
  test("a refused connection shows our error page with the reason, hides the page view and tries again", () =>
    withShell({}, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      await failLoad(shell, 1, {});
      await eventually(async () => (await asks(shell)).failure !== null);
      const shown = await asks(shell);
      assert.deepEqual(shown.failure, {
        title: "This page could not be opened",
        address: PAGE,
        reason: "The server at example.com refused the connection.",
        buttons: ["Try again"],
      });
      assert.equal(shown.status, "Page unavailable");
      assert.equal(shown.scheme, null);
      await presentedLast(shell, null);
      // The old section for refused commands stays out of it.
      assert.ok(!(await chrome(shell)).shown.includes("error"));
      await click(shell, "#load-failure-retry");
      await eventually(async () => (await loadedAddresses(shell)).length === 2);
      assert.equal((await loadedAddresses(shell)).at(-1), PAGE);
      assert.equal((await asks(shell)).failure, null);
    }));

  test("an address made of markup is shown as text", () =>
    withShell({}, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      const address = "https://example.com/<img src=x onerror=alert(1)>";
      await failLoad(shell, 1, { url: address, reason: "timed-out" });
      await eventually(async () => (await asks(shell)).failure?.address === address);
      assert.equal(await shell.page.evaluate(() => document.querySelectorAll("#load-failure img").length), 0);
    }));

  test("a refused certificate says why and never shows HTTPS, before or after opening it anyway", () =>
    withShell({ answers: { allow_certificate: () => null } }, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      await failLoad(shell, 1, { reason: "certificate", certificate: ["untrusted-issuer", "expired"], message: "" });
      await eventually(async () => (await asks(shell)).failure !== null);
      let shown = await asks(shell);
      assert.equal(
        shown.failure.reason,
        "The certificate of example.com is not trusted: it was not issued by an authority this computer trusts and it has expired.",
      );
      assert.deepEqual(shown.failure.buttons, ["Go back", "Open the page anyway (not safe)"]);
      assert.equal(shown.scheme, "Certificate error");
      assert.ok(shown.warning);

      await click(shell, "#load-failure-anyway");
      await eventually(async () => (await loadedAddresses(shell)).length === 2);
      assert.deepEqual((await shell.calls("allow_certificate")).map((call) => call.args), [{ id: 1 }]);
      // Loading again, before the page has said anything of its certificate.
      shown = await asks(shell);
      assert.equal(shown.failure, null);
      assert.equal(shown.scheme, "Certificate error");
      await pageEvent(shell, 1, { url: PAGE, loading: true });
      await commit(shell, 1, { security: "certificate-error", problems: ["untrusted-issuer"] });
      await pageEvent(shell, 1, { url: PAGE, loading: false });
      shown = await asks(shell);
      assert.equal(shown.scheme, "Certificate error");
      assert.ok(shown.warning);
      await chooseFrom(shell, ".command-bar [data-menu=safety]", "Connection information");
      assert.equal(
        (await chrome(shell)).status,
        "This page's certificate was not trusted: it was not issued by an authority this computer trusts. The connection may not be private.",
      );
    }));

  test("a trusted certificate keeps HTTPS, and a refused allow leaves the error page", () =>
    withShell({ answers: { allow_certificate: () => ({ reject: "The last load did not fail for its certificate." }) } }, async (shell) => {
      await loadedPage(shell);
      let shown = await asks(shell);
      assert.equal(shown.scheme, "HTTPS");
      assert.ok(!shown.warning);
      await loadInCurrentTab(shell, "example.org");
      await failLoad(shell, 1, { url: "https://example.org/", reason: "certificate", certificate: ["wrong-host"] });
      await eventually(async () => (await asks(shell)).failure !== null);
      await click(shell, "#load-failure-anyway");
      await eventually(async () => (await chrome(shell)).status === "The last load did not fail for its certificate.");
      shown = await asks(shell);
      assert.notEqual(shown.failure, null);
      assert.equal(shown.scheme, "Certificate error");
    }));

  test("Go back returns to what the page view still shows, or to the start page", () =>
    withShell({}, async (shell) => {
      await loadedPage(shell);
      await loadInCurrentTab(shell, "example.org");
      await failLoad(shell, 1, { url: "https://example.org/", reason: "certificate", certificate: ["expired"] });
      await eventually(async () => (await asks(shell)).failure !== null);
      shell.answer("page_state", () => ({ canGoBack: false, canGoForward: false, loading: null, url: PAGE }));
      await click(shell, "#load-failure-back");
      await eventually(async () => (await asks(shell)).failure === null);
      await presentedLast(shell, 1);
      assert.equal((await chrome(shell)).address, PAGE);
      assert.equal((await asks(shell)).scheme, "HTTPS");

      // A first load that failed leaves nothing behind it.
      await openTabs(shell, 1);
      await loadInCurrentTab(shell, "example.net");
      await failLoad(shell, 2, { url: "https://example.net/", reason: "certificate", certificate: ["expired"] });
      await eventually(async () => (await asks(shell)).failure !== null);
      shell.answer("page_state", () => ({ canGoBack: false, canGoForward: false, loading: null, url: null }));
      await click(shell, "#load-failure-back");
      await eventually(async () => (await chrome(shell)).shown.includes("start"));
      assert.deepEqual((await shell.calls("close_page")).map((call) => call.args), [{ id: 2 }]);
      assert.equal((await chrome(shell)).address, "");
    }));
});

describe("the notice bar", () => {
  const ask = (shell, id, request, permission = "geolocation", site = SITE) =>
    shell.emit("browser:permission", { id, request, permission, site });
  const answers = async (shell) => (await shell.calls("answer_permission")).map((call) => call.args);

  test("asks once, answers on a click and remembers Allow and Block per site and permission", () =>
    withShell({}, async (shell) => {
      await loadedPage(shell);
      await ask(shell, 1, 1);
      await eventually(async () => (await asks(shell)).notice !== null);
      assert.deepEqual((await asks(shell)).notice, ["This site wants to use your location.", "Allow", "Block"]);
      assert.deepEqual(await answers(shell), [], "nothing is answered without a click");
      // A second request waits behind the first.
      await ask(shell, 1, 2, "notifications");
      await click(shell, "#notice-allow");
      await eventually(async () => (await asks(shell)).notice?.[0] === "This site wants to show notifications.");
      await click(shell, "#notice-block");
      await eventually(async () => (await asks(shell)).notice === null);
      assert.deepEqual(await answers(shell), [
        { id: 1, request: 1, allow: true },
        { id: 1, request: 2, allow: false },
      ]);
      assert.deepEqual(JSON.parse((await shell.storage()).sitePermissions), [
        { site: SITE, permission: "geolocation", allowed: true },
        { site: SITE, permission: "notifications", allowed: false },
      ]);
      // Asked again, the stored answers stand and no bar shows; another site is asked.
      await ask(shell, 1, 3);
      await ask(shell, 1, 4, "notifications");
      await eventually(async () => (await answers(shell)).length === 4);
      assert.deepEqual((await answers(shell)).slice(2), [
        { id: 1, request: 3, allow: true },
        { id: 1, request: 4, allow: false },
      ]);
      await ask(shell, 1, 5, "geolocation", "https://example.com:8443");
      await eventually(async () => (await asks(shell)).notice !== null);
    }));

  test("closing the bar blocks for the session only; the bar follows its tab and goes with its document", () =>
    withShell({}, async (shell) => {
      await loadedPage(shell);
      await ask(shell, 1, 1, "camera-and-microphone");
      await eventually(async () => (await asks(shell)).notice !== null);
      await click(shell, "#notice-close");
      await eventually(async () => (await answers(shell)).length === 1);
      assert.deepEqual(await answers(shell), [{ id: 1, request: 1, allow: false }]);
      assert.equal((await shell.storage()).sitePermissions, undefined);
      // The page asks again and again: no bar.
      for (const request of [2, 3, 4]) await ask(shell, 1, request, "camera-and-microphone");
      await eventually(async () => (await answers(shell)).length === 4);
      assert.equal((await asks(shell)).notice, null);

      await ask(shell, 1, 5);
      await eventually(async () => (await asks(shell)).notice !== null);
      await openTabs(shell, 1);
      assert.equal((await asks(shell)).notice, null, "the bar is its tab's");
      await click(shell, selectButtonOf(1));
      await eventually(async () => (await asks(shell)).notice !== null);
      // A new document: the old one's request is refused and its bar goes.
      await commit(shell, 1, { url: "https://example.org/" });
      await eventually(async () => (await asks(shell)).notice === null);
      assert.deepEqual((await answers(shell)).at(-1), { id: 1, request: 5, allow: false });
    }));

  test("Site permissions lists the stored answers, drops bad entries and removes one", () =>
    withShell(
      {
        storage: {
          sitePermissions: [
            { site: SITE, permission: "geolocation", allowed: true },
            { site: "https://example.org", permission: "camera", allowed: false },
            { site: "https://example.org/path", permission: "camera", allowed: true },
            { site: SITE, permission: "telepathy", allowed: true },
            { site: SITE, permission: "geolocation", allowed: false },
            { site: "javascript:alert(1)", permission: "camera", allowed: true },
            "https://example.net",
            { site: SITE, permission: "notifications", allowed: "yes" },
          ],
        },
      },
      async (shell) => {
        await chooseFrom(shell, ".menu-bar [data-menu=tools]", "Site permissions");
        await eventually(async () => (await asks(shell)).permissions !== null);
        assert.deepEqual((await asks(shell)).permissions, [
          [SITE, "Location", "Allowed"],
          ["https://example.org", "Camera", "Blocked"],
        ]);
        await click(shell, '#site-permissions-list [aria-label="Remove Location for https://example.com"]');
        await eventually(async () => (await asks(shell)).permissions.length === 1);
        assert.deepEqual(JSON.parse((await shell.storage()).sitePermissions), [
          { site: "https://example.org", permission: "camera", allowed: false },
        ]);
        await click(shell, "#close-site-permissions");
        await eventually(async () => (await asks(shell)).permissions === null);
      },
    ));
});

describe("pop-ups", () => {
  const blocked = (shell, id, site = SITE) => shell.emit("browser:popup-blocked", { id, site });
  const told = async (shell) => (await shell.calls("allow_popups")).map((call) => call.args);

  test("a blocked pop-up is said once; allowing it tells the host, is stored and is told again at start", () =>
    withShell(
      {
        answers: { allow_popups: () => null },
        storage: {
          sitePermissions: [
            { site: "https://example.org", permission: "popups", allowed: true },
            { site: "https://example.net", permission: "geolocation", allowed: true },
          ],
        },
      },
      async (shell) => {
        await eventually(async () => (await told(shell)).length === 1);
        assert.deepEqual(await told(shell), [{ site: "https://example.org", allow: true }]);
        await loadedPage(shell);
        for (let i = 0; i < 50; i += 1) await blocked(shell, 1);
        await blocked(shell, 1, "https://example.org");
        await blocked(shell, 1, "javascript:open()");
        await eventually(async () => (await asks(shell)).notice !== null);
        assert.deepEqual((await asks(shell)).notice, ["Pop-up blocked", "Allow pop-ups from this site"]);
        await click(shell, "#notice-popups");
        await eventually(async () => (await asks(shell)).notice === null);
        assert.deepEqual((await told(shell)).at(-1), { site: SITE, allow: true });
        assert.deepEqual(JSON.parse((await shell.storage()).sitePermissions).at(-1), {
          site: SITE,
          permission: "popups",
          allowed: true,
        });
        // The host's budget may still stop an allowed site: nothing to ask then.
        await blocked(shell, 1);
        await chooseFrom(shell, ".menu-bar [data-menu=tools]", "Site permissions");
        await eventually(async () => (await asks(shell)).permissions !== null);
        assert.deepEqual((await asks(shell)).permissions, [
          ["https://example.org", "Pop-ups", "Allowed"],
          ["https://example.net", "Location", "Allowed"],
          [SITE, "Pop-ups", "Allowed"],
        ]);
        assert.equal((await asks(shell)).notice, null);
        await click(shell, '#site-permissions-list [aria-label="Remove Pop-ups for https://example.com"]');
        await eventually(async () => (await told(shell)).length === 3);
        assert.deepEqual((await told(shell)).at(-1), { site: SITE, allow: false });
      },
    ));

  test("closing the notice keeps it away for the session, and a host without the command says nothing", () =>
    withShell({}, async (shell) => {
      await loadedPage(shell);
      const status = (await asks(shell)).status;
      await blocked(shell, 1);
      await eventually(async () => (await asks(shell)).notice !== null);
      await click(shell, "#notice-close");
      await eventually(async () => (await asks(shell)).notice === null);
      await blocked(shell, 1);
      await blocked(shell, 1, "https://example.org");
      await eventually(async () => (await asks(shell)).notice !== null);
      await click(shell, "#notice-popups");
      await eventually(async () => (await asks(shell)).notice === null);
      assert.deepEqual(await told(shell), [{ site: "https://example.org", allow: true }]);
      assert.equal((await asks(shell)).status, status);
    }));
});

describe("page dialogs", () => {
  const dialog = (shell, id, number, kind, message, defaultText = null) =>
    shell.emit("browser:dialog", { id, dialog: number, kind, message, defaultText });
  const answered = async (shell) => (await shell.calls("answer_dialog")).map((call) => call.args);

  test("alert, confirm and prompt are drawn over their tab, which shows no page meanwhile", () =>
    withShell({}, async (shell) => {
      await loadedPage(shell);
      await dialog(shell, 1, 7, "alert", "Hello <b>there</b>");
      await eventually(async () => (await asks(shell)).dialog !== null);
      assert.deepEqual((await asks(shell)).dialog, {
        heading: "The page at example.com says:",
        message: "Hello <b>there</b>",
        input: null,
        stop: false,
        buttons: ["OK"],
      });
      await presentedLast(shell, null);
      const focused = () => shell.page.evaluate(() => document.activeElement?.id ?? null);
      await eventually(async () => (await focused()) === "page-dialog-ok");
      await click(shell, "#page-dialog-ok");
      await eventually(async () => (await answered(shell)).length === 1);
      await presentedLast(shell, 1);

      await dialog(shell, 1, 8, "confirm", "Sure?");
      await eventually(async () => (await asks(shell)).dialog?.message === "Sure?");
      const shown = await asks(shell);
      assert.deepEqual(shown.dialog.buttons, ["OK", "Cancel"]);
      assert.ok(shown.dialog.stop, "a second dialog may stop the rest");
      await shell.page.press("#page-dialog-ok", "Escape");
      await eventually(async () => (await answered(shell)).length === 2);

      await dialog(shell, 1, 9, "prompt", "Name?", "Ada");
      await eventually(async () => (await asks(shell)).dialog?.input === "Ada");
      await eventually(async () => (await focused()) === "page-dialog-input");
      await shell.page.fill("#page-dialog-input", "Grace");
      await shell.page.check("#page-dialog-stop");
      await shell.page.press("#page-dialog-input", "Enter");
      await eventually(async () => (await answered(shell)).length === 3);
      assert.deepEqual(await answered(shell), [
        { id: 1, dialog: 7, accept: true, text: null, stop: false },
        { id: 1, dialog: 8, accept: false, text: null, stop: false },
        { id: 1, dialog: 9, accept: true, text: "Grace", stop: true },
      ]);
      assert.equal((await asks(shell)).dialog, null);
    }));

  test("one press answers the dialog it was pressed on, never the one waiting behind it", () =>
    withShell({}, async (shell) => {
      await loadedPage(shell);
      await dialog(shell, 1, 7, "alert", "First");
      await dialog(shell, 1, 8, "alert", "Second");
      await eventually(async () => (await asks(shell)).dialog?.message === "First");
      await click(shell, "#page-dialog-ok");
      await eventually(async () => (await asks(shell)).dialog?.message === "Second");
      await new Promise((resolve) => setTimeout(resolve, 300));
      assert.deepEqual(await answered(shell), [{ id: 1, dialog: 7, accept: true, text: null, stop: false }]);
      assert.equal((await asks(shell)).dialog?.message, "Second");
    }));

  test("a dialog of the document a failed load left shown is drawn in place of the error page", () =>
    withShell({}, async (shell) => {
      await loadedPage(shell);
      await failLoad(shell, 1, {});
      await eventually(async () => (await asks(shell)).failure !== null);
      await dialog(shell, 1, 3, "alert", "Still here");
      await eventually(async () => (await asks(shell)).dialog?.message === "Still here");
      assert.equal((await asks(shell)).failure, null, "the error page and the dialog are drawn at once");
      await click(shell, "#page-dialog-ok");
      await eventually(async () => (await answered(shell)).length === 1);
      await eventually(async () => (await asks(shell)).failure !== null);
      assert.equal((await asks(shell)).dialog, null);
    }));

  test("a dialog waits on its own tab while the others stay usable, and closing the tab ends it", () =>
    withShell({}, async (shell) => {
      await loadedPage(shell);
      await openTabs(shell, 1);
      await dialog(shell, 1, 1, "alert", "Again");
      assert.equal((await asks(shell)).dialog, null, "not over another tab");
      await click(shell, selectButtonOf(1));
      await eventually(async () => (await asks(shell)).dialog?.message === "Again");
      await presentedLast(shell, null);
      await click(shell, selectButtonOf(2));
      await eventually(async () => (await asks(shell)).dialog === null);
      await click(shell, selectButtonOf(1));
      await eventually(async () => (await asks(shell)).dialog?.message === "Again");
      await shell.page.click('#tabs .tab[data-id="1"] .tab-close', { force: true });
      await eventually(async () => (await chrome(shell)).tabs.length === 1);
      assert.deepEqual((await shell.calls("close_page")).map((call) => call.args), [{ id: 1 }]);
      assert.equal((await asks(shell)).dialog, null);
    }));

  test("staying on a page that asked before it was left puts its address back", () =>
    withShell({}, async (shell) => {
      await loadedPage(shell);
      shell.answer("page_state", () => ({ canGoBack: false, canGoForward: false, loading: null, url: PAGE }));
      await loadInCurrentTab(shell, "example.org");
      await dialog(shell, 1, 3, "beforeunload", "");
      await eventually(async () => (await asks(shell)).dialog !== null);
      assert.deepEqual((await asks(shell)).dialog.buttons, ["Leave", "Stay"]);
      await click(shell, "#page-dialog-cancel");
      await eventually(async () => (await chrome(shell)).address === PAGE);
      assert.deepEqual((await answered(shell)).at(-1), { id: 1, dialog: 3, accept: false, text: null, stop: false });
      assert.equal((await chrome(shell)).status, "Done");
    }));

  test("reloading a page that answered a form asks first; Cancel leaves it, Send reloads", () =>
    withShell({}, async (shell) => {
      await loadInCurrentTab(shell, "example.com");
      await commit(shell, 1, { formData: true });
      await pageEvent(shell, 1, { url: PAGE, loading: false });
      const reloads = async () => (await shell.calls("navigate_page")).filter((call) => call.args.action === "reload").length;
      await shell.page.click("#reload");
      await eventually(async () => (await asks(shell)).dialog !== null);
      assert.deepEqual((await asks(shell)).dialog, {
        heading: "Send the form again?",
        message: "To show this page again, the form data must be sent again. Send it?",
        input: null,
        stop: false,
        buttons: ["Send", "Cancel"],
      });
      await presentedLast(shell, null);
      await click(shell, "#page-dialog-cancel");
      await eventually(async () => (await asks(shell)).dialog === null);
      await presentedLast(shell, 1);
      assert.equal(await reloads(), 0);
      assert.deepEqual(await shell.calls("answer_dialog"), []);
      await shell.page.keyboard.press("F5");
      await eventually(async () => (await asks(shell)).dialog !== null);
      await click(shell, "#page-dialog-ok");
      await eventually(async () => (await reloads()) === 1);
      // A page that came from a plain load reloads at once.
      await commit(shell, 1, { formData: false });
      await shell.page.click("#reload");
      await eventually(async () => (await reloads()) === 2);
    }));
});
