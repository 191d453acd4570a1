#!/usr/bin/env python3
"""Opens a gallery page in headless Chromium and checks it as a visitor would see it: the expected number of
preset entries, every picture decoded, every audio file loaded with a duration, each entry's loudness and peak,
only settings that are heard (none of a slot that is off or empty, none of an effect that is not mixed in), the
link to the guide and the guide itself (its sections and pictures), no failed request, no console error and no
script error. Writes a screenshot. Prints one "ok" or "FAIL" line per check; exits 1 on any failure.

Talks to Chromium over its DevTools pipe (file descriptors 3 and 4), so it needs nothing beyond Python and
Debian's chromium; the browser runs with a new empty profile and no network services.

    check_gallery.py INDEX.html --expect 40 [--screenshot PATH] [--chromium PATH]
"""

import argparse
import base64
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

TIMEOUT_SECONDS = 120

# Runs in the page once it has loaded: waits until every audio element has its metadata or has failed, then
# reports what a visitor would find broken.
REPORT_SCRIPT = """
(async () => {
  const audios = Array.from(document.querySelectorAll('audio'));
  await Promise.all(audios.map(a => new Promise(done => {
    if (a.readyState >= 1 || a.error) { done(); return; }
    a.addEventListener('loadedmetadata', done, {once: true});
    a.addEventListener('error', done, {once: true});
    setTimeout(done, %d);
  })));
  const imgs = Array.from(document.querySelectorAll('img'));
  await Promise.all(imgs.map(i => i.decode().catch(() => null)));
  return JSON.stringify({
    entries: document.querySelectorAll('section.preset').length,
    numbers: Array.from(document.querySelectorAll('section.preset')).map(s => Number(s.dataset.number)),
    images: imgs.length,
    brokenImages: imgs.filter(i => !i.complete || i.naturalWidth === 0).map(i => i.getAttribute('src')),
    audios: audios.length,
    brokenAudio: audios.filter(a => a.error || a.readyState < 1 || !(a.duration > 0))
      .map(a => a.getAttribute('src') + (a.error ? ' (media error ' + a.error.code + ')' : ' (not loaded)')),
    loudness: Array.from(document.querySelectorAll('section.preset')).map(s => {
      const p = s.querySelector('p.loudness');
      return p ? [p.dataset.lufs, p.dataset.peak, p.textContent] : null;
    }),
    settings: Array.from(document.querySelectorAll('section.preset')).map(s =>
      Array.from(s.querySelectorAll('ul.settings li')).map(li =>
        [li.querySelector('.name').textContent, li.querySelector('.value').textContent])),
    guide: (document.querySelector('a.guide') || {href: null}).href,
    perEntry: Array.from(document.querySelectorAll('section.preset')).map(s =>
      s.querySelectorAll('img.spectrogram').length === 1 && s.querySelectorAll('img.waveform').length === 1 &&
      s.querySelectorAll('audio').length === 1 && s.querySelector('h2') !== null),
  });
})()
"""


# The guide's page once loaded: its sections and its pictures.
GUIDE_SCRIPT = """
(async () => {
  const imgs = Array.from(document.querySelectorAll('img'));
  await Promise.all(imgs.map(i => i.decode().catch(() => null)));
  return JSON.stringify({
    sections: document.querySelectorAll('h2').length,
    tables: document.querySelectorAll('table').length,
    images: imgs.length,
    brokenImages: imgs.filter(i => !i.complete || i.naturalWidth === 0).map(i => i.getAttribute('src')),
  });
})()
"""

# Effects whose settings are heard only while one of these shown values is above 0 (their defaults are 0).
EFFECT_MIXES = (("Chorus ", ("Chorus Mix",)), ("Phaser ", ("Phaser Mix",)), ("Crush ", ("Crush Mix",)),
                ("Delay ", ("Delay Mix", "Space", "Rnd Delay Throw")), ("Reverb ", ("Reverb Mix", "Space")))


def number(text):
    try:
        return float(text.split()[0])
    except (ValueError, IndexError, AttributeError):
        return None


def unheard_settings(settings):
    """Settings of one entry that nobody hears: an empty or switched-off slot's, or an effect's whose mix is 0."""
    shown = dict(settings)
    problems = []
    for name, value in settings:
        if name.startswith("S") and name[1:2].isdigit() and (
                (name, value) in ((name[:2] + " On", "Off"), (name[:2] + " Sound", "Empty")) or
                shown.get(name[:2] + " On") == "Off" or shown.get(name[:2] + " Sound") == "Empty"):
            problems.append("%s %s (slot %s is off or empty)" % (name, value, name[1]))
        for prefix, mixes in EFFECT_MIXES:
            if name.startswith(prefix) and not any((number(shown.get(m)) or 0) > 0 for m in mixes):
                problems.append("%s %s (not mixed in)" % (name, value))
    return problems


class Browser:
    def __init__(self, chromium, profile):
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--mute-audio", "--hide-scrollbars",
                 "--user-data-dir=" + profile, "--remote-debugging-pipe", "--window-size=1280,1600"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses to run its sandbox as root
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        # The browser reads commands on its fd 3 and writes answers on its fd 4.
        def wire():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)
        # fds 3 and 4 are kept open in the child after wire() has put the pipes there.
        self.log = open(os.path.join(profile, "chromium.log"), "wb")
        self.process = subprocess.Popen([chromium] + flags + ["about:blank"], stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=self.log, preexec_fn=wire, pass_fds=(3, 4))
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.deadline = time.monotonic() + TIMEOUT_SECONDS

    def close(self):
        try:
            self.send("Browser.close", wait=False)
        except OSError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        self.log.close()

    def log_tail(self):
        # D-Bus complaints are the normal noise of a browser started without a desktop session.
        self.log.flush()
        with open(self.log.name, "rb") as log:
            lines = log.read().decode(errors="replace").splitlines()
        return "\n".join(line for line in lines if "dbus" not in line)[-2000:]

    def _read_message(self):
        while b"\0" not in self.buffer:
            if time.monotonic() > self.deadline:
                raise TimeoutError("the browser did not answer within %d s" % TIMEOUT_SECONDS)
            data = os.read(self.from_browser, 1 << 16)
            if not data:
                raise EOFError("the browser closed its DevTools pipe; its last output:\n" + self.log_tail())
            self.buffer += data
        message, _, self.buffer = self.buffer.partition(b"\0")
        return json.loads(message)

    def send(self, method, params=None, session=None, wait=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        if not wait:
            return None
        while True:
            answer = self._read_message()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"].get("message")))
                return answer.get("result", {})
            if "method" in answer:
                self.events.append(answer)

    def wait_for_event(self, method):
        for event in self.events:
            if event["method"] == method:
                return event
        while True:
            event = self._read_message()
            if "method" in event:
                self.events.append(event)
                if event["method"] == method:
                    return event


def problems_in_events(events):
    """Console errors, script errors and failed requests among the events the page raised."""
    problems = []
    urls = {}
    for event in events:
        method, params = event["method"], event.get("params", {})
        if method == "Network.requestWillBeSent":
            urls[params.get("requestId")] = params.get("request", {}).get("url", "")
        elif method == "Network.loadingFailed" and not params.get("canceled"):
            problems.append("failed request %s: %s" % (urls.get(params.get("requestId"), "?"),
                                                       params.get("errorText")))
        elif method == "Network.responseReceived" and params.get("response", {}).get("status", 200) >= 400:
            problems.append("HTTP %d for %s" % (params["response"]["status"], params["response"].get("url")))
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            problems.append("script error: %s" % details.get("exception", {}).get("description", details.get("text")))
        elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            problems.append("console %s: %s" % (params["type"], text))
        elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
            entry = params["entry"]
            problems.append("console error: %s %s" % (entry.get("text"), entry.get("url", "")))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("index", help="the gallery's index.html")
    parser.add_argument("--expect", type=int, required=True, help="number of preset entries the page must have")
    parser.add_argument("--screenshot", help="where to write the screenshot (default: screenshot.png beside it)")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium")
    parser.add_argument("--media-timeout", type=float, default=20.0, help="seconds each audio file may take")
    args = parser.parse_args()

    index = pathlib.Path(args.index).resolve()
    if not index.is_file():
        print("FAIL no page at %s" % index)
        return 1
    screenshot = pathlib.Path(args.screenshot or index.parent / "screenshot.png")
    results = []

    def check(ok, text):
        results.append(ok)
        print(("ok   " if ok else "FAIL ") + text)

    with tempfile.TemporaryDirectory(prefix="gallery-browser-") as profile:
        browser = Browser(args.chromium, profile)
        try:
            target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
            session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
            for domain in ("Page", "Runtime", "Log", "Network"):
                browser.send(domain + ".enable", session=session)
            browser.send("Emulation.setDeviceMetricsOverride",
                         {"width": 1280, "height": 1600, "deviceScaleFactor": 1, "mobile": False}, session=session)
            browser.send("Page.navigate", {"url": index.as_uri()}, session=session)
            browser.wait_for_event("Page.loadEventFired")
            answer = browser.send("Runtime.evaluate", {"expression": REPORT_SCRIPT % int(args.media_timeout * 1000),
                                                       "awaitPromise": True, "returnByValue": True},
                                  session=session)
            if "exceptionDetails" in answer:
                check(False, "the report script failed: %s" % answer["exceptionDetails"].get("text"))
                return 1
            report = json.loads(answer["result"]["value"])
            shot = browser.send("Page.captureScreenshot", {"format": "png"}, session=session)
            screenshot.write_bytes(base64.b64decode(shot["data"]))
            guide_report = None
            guide_file = pathlib.Path(urllib.parse.urlparse(report["guide"]).path) if report["guide"] else None
            if guide_file is not None and urllib.parse.unquote(str(guide_file)) and \
                    pathlib.Path(urllib.parse.unquote(str(guide_file))).is_file():
                browser.events = [e for e in browser.events if e["method"] != "Page.loadEventFired"]
                browser.send("Page.navigate", {"url": report["guide"]}, session=session)
                browser.wait_for_event("Page.loadEventFired")
                answer = browser.send("Runtime.evaluate", {"expression": GUIDE_SCRIPT, "awaitPromise": True,
                                                           "returnByValue": True}, session=session)
                if "exceptionDetails" not in answer:
                    guide_report = json.loads(answer["result"]["value"])
        finally:
            browser.close()

    check(report["entries"] == args.expect, "%d preset entries (want %d)" % (report["entries"], args.expect))
    check(report["numbers"] == list(range(1, args.expect + 1)), "entries numbered 1 to %d in order" % args.expect)
    check(all(report["perEntry"]) and report["perEntry"] != [],
          "every entry has a title, a spectrogram, a waveform and an audio player")
    check(not report["brokenImages"], "%d pictures decoded%s" % (
        report["images"] - len(report["brokenImages"]),
        "; broken: " + ", ".join(report["brokenImages"]) if report["brokenImages"] else ""))
    check(not report["brokenAudio"], "%d audio files loaded%s" % (
        report["audios"] - len(report["brokenAudio"]),
        "; broken: " + ", ".join(report["brokenAudio"]) if report["brokenAudio"] else ""))
    loudness_problems = []
    for number_, figures in zip(report["numbers"], report["loudness"]):
        lufs, peak = (number(figures[0]), number(figures[1])) if figures else (None, None)
        if lufs is None or peak is None or not -70 <= lufs <= 0 or not -70 <= peak <= 0 or "LUFS" not in figures[2]:
            loudness_problems.append("%d: %s" % (number_, figures[2] if figures else "no loudness"))
    check(not loudness_problems and report["loudness"] != [],
          "every entry shows its loudness in LUFS and its peak in dBFS" +
          ("; wrong: " + ", ".join(loudness_problems) if loudness_problems else ""))
    unheard = ["%d: %s" % (n, p) for n, settings in zip(report["numbers"], report["settings"])
               for p in unheard_settings(settings)]
    check(not unheard, "only settings that are heard%s" % ("; not heard: " + ", ".join(unheard) if unheard else ""))
    guide_ok = guide_report is not None and guide_report["sections"] >= 10 and guide_report["tables"] >= 10 and \
        guide_report["images"] >= 1 and not guide_report["brokenImages"]
    check(guide_ok, "the page links the guide, which opens with its sections, tables and pictures (%s)" % (
        "no link" if not report["guide"] else report["guide"].rsplit("/", 1)[-1] +
        (": " + json.dumps(guide_report) if guide_report else " does not open")))
    problems = problems_in_events(browser.events)
    check(not problems, "no failed request, console error or script error" +
          ("".join("\n       " + p for p in problems) if problems else ""))
    check(screenshot.is_file() and screenshot.stat().st_size > 0, "screenshot written to %s" % screenshot)
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
