#!/usr/bin/python3
"""The web interface in a real browser: headless Chromium, driven with
Selenium, opens a printer's page of defaults on a private server, finds
the printer's own settings on it, changes the colour mode to monochrome and
the halftoning to dither through the form and saves; the next job reaches
the core with both and decodes clean. A screenshot of
the page is kept in the build directory (papp_web_test/printing.png).
Exits 77 when Chromium, its driver or Selenium is missing."""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
src = os.environ.get("KX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
bindir = os.environ.get("KX_BINARY_DIR", os.path.join(src, "build"))
app = os.path.join(bindir, "kestrin-printer-app")

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select
except ImportError:
    print("SKIP: python3-selenium is not installed", file=sys.stderr)
    sys.exit(SKIP)
chromium = shutil.which("chromium") or shutil.which("chromium-browser")
driver_path = shutil.which("chromedriver") or "/usr/bin/chromedriver"
if not chromium or not os.path.exists(driver_path):
    print("SKIP: chromium or chromedriver is not installed", file=sys.stderr)
    sys.exit(SKIP)


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main(work):
    out_dir = os.path.join(bindir, "papp_web_test")
    os.makedirs(out_dir, exist_ok=True)
    env = dict(os.environ, TMPDIR=work, XDG_DATA_HOME=os.path.join(work, "data"),
               KESTRIN_PAPERINF=os.path.join(src, "samples", "paperinf"))
    dev = os.path.join(work, "dev")
    os.makedirs(dev)
    os.makedirs(os.path.join(work, "spool"))
    port = free_port()
    log = os.path.join(work, "server.log")
    # Under a name of its own: the server names its local socket after it
    # (as root, /run/NAME.sock), so it never takes another server's socket.
    private_app = os.path.join(work, f"kestrin-printer-app-test-{os.getpid()}")
    os.symlink(app, private_app)
    server = subprocess.Popen(
        [private_app, "server", "-o", f"server-port={port}", "-o", f"spool-directory={work}/spool",
         "-o", f"log-file={log}", "-o", "log-level=debug", "-o", "log-max-size=0"], env=env,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    browser = None
    try:
        # Up to 60 s for a loaded machine; a normal start takes a moment.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and server.poll() is None:
            try:
                socket.create_connection(("127.0.0.1", port), 1).close()
                break
            except OSError:
                time.sleep(0.1)
        if server.poll() is not None:
            fail(f"the server stopped at start (port {port})")
        subprocess.run([app, "add", "-u", f"ipp://localhost:{port}/ipp/system", "-d", "kx",
                        "-m", "kestrin-j110", "-v", f"file://{dev}"], env=env, check=True)

        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1200,1600",
                    f"--user-data-dir={work}/chromium"):
            options.add_argument(arg)
        browser = webdriver.Chrome(service=Service(driver_path), options=options)
        browser.get(f"http://localhost:{port}/kx/printing")
        # The printer's own settings are on the page with the standard ones.
        for name in ("kestrin-halftone", "kestrin-color-matching", "kestrin-brightness"):
            if not browser.find_elements(By.NAME, name):
                fail(f"the page has no field {name}")
        browser.find_element(By.CSS_SELECTOR, "input[name='print-color-mode'][value='monochrome']").click()
        Select(browser.find_element(By.NAME, "kestrin-halftone")).select_by_value("dither")
        browser.save_screenshot(os.path.join(out_dir, "printing.png"))
        browser.find_element(By.CSS_SELECTOR, "form input[type=submit]").click()
        time.sleep(1)
        browser.get(f"http://localhost:{port}/kx/printing")
        chosen = browser.find_element(By.CSS_SELECTOR,
                                      "input[name='print-color-mode'][value='monochrome']")
        browser.save_screenshot(os.path.join(out_dir, "printing-saved.png"))
        if not chosen.is_selected():
            fail("the page does not show the saved colour mode")
        # The change is in the state file before any job (saved within a
        # second; 30 s allowed for a loaded machine).
        state = os.path.join(work, "data", "kestrin-printer-app.state")
        for _ in range(300):
            if os.path.exists(state) and "kestrin-halftone-default dither" in open(state).read():
                break
            time.sleep(0.1)
        else:
            fail("the defaults changed on the web page were not saved")

        # The next job: grey in the core, clean.
        page = os.path.join(work, "page.ps")
        with open(page, "w") as f:
            f.write("%!PS\n<</PageSize [612 792]>> setpagedevice\n"
                    "0.9 0.1 0.1 setrgbcolor 60 60 300 300 rectfill showpage\n")
        subprocess.run([app, "submit", "-u", f"ipp://localhost:{port}/ipp/print/kx",
                        "-o", "job-name=after-web", page], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        stream = os.path.join(dev, "after-web.prn")
        for _ in range(300):
            text = open(log, errors="replace").read()
            if "Completed, job-impressions" in text and os.path.exists(stream):
                break
            time.sleep(0.1)
        rc_lines = [line for line in open(log, errors="replace") if "ColorOrMono=" in line]
        if not rc_lines or "ColorOrMono=Mono\\n" not in rc_lines[-1]:
            fail("the job after the change did not reach the core as Mono")
        if "HalfTone=Dither\\n" not in rc_lines[-1]:
            fail("the job after the change did not reach the core with dither halftoning")
        check = subprocess.run([os.path.join(bindir, "kxunprint"), "check", stream],
                               capture_output=True, text=True)
        print(check.stdout.strip())
        if check.returncode != 0 or "raster job, 1 page" not in check.stdout:
            fail("the stream after the change is not clean")
        print(f"web interface: monochrome and dither set as defaults; screenshot in {out_dir}")
    finally:
        if browser is not None:
            browser.quit()
        server.terminate()
        server.wait(timeout=30)
        # As root the server's local socket is /run/NAME.sock, outside work.
        try:
            os.unlink(f"/run/kestrin-printer-app-test-{os.getpid()}.sock")
        except OSError:
            pass
    print("PASS")


if __name__ == "__main__":
    with tempfile.TemporaryDirectory(prefix="kxpappweb.") as work:
        main(work)
