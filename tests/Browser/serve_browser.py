#!/usr/bin/python3
"""effectsff serve in a real browser: headless Chromium driven through
chromedriver opens the page, builds a chain as a user would, checks the
preview's pixels and that the copied command line writes the same picture.

usage: serve_browser.py BUILD_DIR [--screenshots DIR]
"""
import base64
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

# The before and after pictures as the page shows them, read back through a
# canvas: the largest difference between after and the inverted before.
INVERSION = """
const done = arguments[arguments.length - 1];
const pixels = (img) => {
  const c = document.createElement("canvas");
  c.width = img.naturalWidth; c.height = img.naturalHeight;
  const g = c.getContext("2d");
  g.drawImage(img, 0, 0);
  return g.getImageData(0, 0, c.width, c.height).data;
};
const b = document.getElementById("before"), a = document.getElementById("after");
const ready = () => b.complete && a.complete && b.naturalWidth > 0 && a.naturalWidth > 0;
const check = () => {
  if (!ready()) { setTimeout(check, 20); return; }
  const pb = pixels(b), pa = pixels(a);
  let worst = 0;
  for (let i = 0; i < pb.length; i += 4)
    for (let k = 0; k < 3; ++k) worst = Math.max(worst, Math.abs(pa[i + k] - (255 - pb[i + k])));
  done({ width: a.naturalWidth, height: a.naturalHeight, sameSize: pb.length === pa.length, worst });
};
check();
"""

# The bytes of the after picture, base64.
AFTER_BYTES = """
const done = arguments[arguments.length - 1];
fetch(document.getElementById("after").src).then((r) => r.arrayBuffer()).then((buf) => {
  let s = ""; const bytes = new Uint8Array(buf);
  for (let i = 0; i < bytes.length; ++i) s += String.fromCharCode(bytes[i]);
  done(btoa(s));
});
"""


def fail(message):
    print("serve_browser: FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def browser(profile):
    options = Options()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-dev-shm-usage", "--window-size=1500,950",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    # Chromium's sandbox cannot start as root; as anyone else it stays.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def start_server(tool, clip):
    server = subprocess.Popen([tool, "serve", "-i", clip, "--port", "0"],
                              stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    if "http://127.0.0.1:" not in line:
        server.kill()
        fail("serve printed no address: " + line)
    return server, line[line.index("http://"):].split()[0]


def main():
    if len(sys.argv) < 2:
        fail(__doc__)
    build = sys.argv[1]
    shots = sys.argv[sys.argv.index("--screenshots") + 1] if "--screenshots" in sys.argv else None
    tool = os.path.abspath(os.path.join(build, "bin", "effectsff"))
    work = tempfile.mkdtemp(prefix="effectsff-browser-")
    server = driver = None
    try:
        # RGB and lossless, so that the inversion is exact on every pixel.
        clip = os.path.join(work, "clip.nut")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                        "testsrc2=size=96x64:rate=25", "-t", "1", "-c:v", "ffv1", "-pix_fmt",
                        "bgr0", clip], check=True)
        server, url = start_server(tool, clip)
        driver = browser(os.path.join(work, "profile"))
        wait = WebDriverWait(driver, 30)
        driver.get(url)
        add = wait.until(lambda d: d.find_element(By.CSS_SELECTOR, 'button[data-effect="negate"]'))
        if shots:
            driver.save_screenshot(os.path.join(shots, "serve-first-view.png"))
        add.click()
        field = wait.until(lambda d: d.find_element(
            By.CSS_SELECTOR, '.card .param[data-key="channels"] input[type="number"]'))
        field.clear()
        field.send_keys("7")

        wanted = json.dumps([{"effect": "negate", "settings": {"channels": "7"}}],
                            separators=(",", ":"))
        wait.until(lambda d: d.find_element(By.ID, "after").get_attribute("data-chain") == wanted)
        result = driver.execute_async_script(INVERSION)
        if not result["sameSize"] or result["width"] != 96 or result["worst"] != 0:
            fail("the preview is not the inverted input: " + json.dumps(result))
        print("serve_browser: the preview of negate channels=7 is the input inverted "
              "(%dx%d, largest difference %d)" % (result["width"], result["height"],
                                                  result["worst"]))

        # The copied command line writes that picture.
        still = os.path.join(work, "check.png")
        output = driver.find_element(By.ID, "output")
        output.clear()
        output.send_keys(still)
        try:
            wait.until(lambda d: still in d.find_element(By.ID, "command").get_property("value"))
        except Exception:
            fail("the command line does not name the output: %r, %r" % (
                driver.find_element(By.ID, "command").get_property("value"),
                driver.find_element(By.ID, "command-error").text))
        command = driver.find_element(By.ID, "command").get_property("value")
        words = shlex.split(command)
        if words[0] != "effectsff":
            fail("the command line does not start with effectsff: " + command)
        subprocess.run([tool] + words[1:], check=True, cwd=work, stderr=subprocess.DEVNULL)
        shown = base64.b64decode(driver.execute_async_script(AFTER_BYTES))
        with open(still, "rb") as f:
            written = f.read()
        if shown != written:
            fail("`%s` wrote another picture than the preview (%d and %d bytes)"
                 % (command, len(written), len(shown)))
        print("serve_browser: `%s` writes the preview's picture byte for byte" % command)

        # Reloading keeps the chain.
        driver.refresh()
        field = wait.until(lambda d: d.find_element(
            By.CSS_SELECTOR, '.card .param[data-key="channels"] input[type="number"]'))
        if field.get_attribute("value") != "7":
            fail("the chain was not kept across a reload")
        wait.until(lambda d: d.find_element(By.ID, "after").get_attribute("data-chain") == wanted)
        if shots:
            driver.save_screenshot(os.path.join(shots, "serve-negate.png"))
        print("serve_browser: passed")
    finally:
        if driver:
            driver.quit()
        if server:
            server.send_signal(2)
            try:
                if server.wait(timeout=10) != 0:
                    fail("serve did not stop cleanly on Ctrl-C")
            except subprocess.TimeoutExpired:
                server.kill()
                fail("serve did not stop on Ctrl-C")
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
