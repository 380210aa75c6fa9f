"""Opening a report in headless Debian chromium (through chromedriver and selenium), for the
report tests, the screenshots of docs/ and the report benchmark."""
import contextlib
import os
import shutil
import tempfile
import time

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def missing():
    """Why the browser tests cannot run here, or None when they can."""
    for path, package in ((CHROMIUM, "chromium"), (CHROMEDRIVER, "chromium-driver")):
        if not os.path.exists(path):
            return "no %s: install Debian's %s (scripts/deps does) to run the browser tests" % (path, package)
    try:
        import selenium  # noqa: F401
    except ImportError:
        return "no selenium: install Debian's python3-selenium (scripts/deps does) to run the browser tests"
    return None


@contextlib.contextmanager
def browser(width=1280, height=1000):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    profile = tempfile.mkdtemp(prefix="flowmir-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    # The closed network refuses the browser's own background connections: keep it from trying.
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--user-data-dir=" + profile, "--window-size=%d,%d" % (width, height)):
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    try:
        yield driver
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def open_report(driver, path, timeout=60):
    """Loads a report and waits until its results are read (or its model drawn, without any)."""
    driver.get("file://" + os.path.abspath(path))
    end = time.time() + timeout
    while time.time() < end:
        ready = driver.execute_script("return document.body && document.body.getAttribute('data-ready')")
        if ready:
            return ready
        time.sleep(0.05)
    raise AssertionError("the report %s did not get ready in %d s; console: %s" % (path, timeout, console(driver)))


def console_errors(driver):
    return [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]


def console(driver):
    return driver.get_log("browser")


def move_slider(driver, k):
    """Moves the time slider to listing time k as a person would (an input event)."""
    driver.execute_script("var s = document.getElementById('time'); s.value = arguments[0];"
                          "s.dispatchEvent(new Event('input', {bubbles: true}));", k)


def drawn(driver):
    """What the drawing shows: zones {name: (value, x, y, w, h, level)} and links {id: (kind, value)},
    each list with every element the DOM holds (names may repeat: the caller counts)."""
    return driver.execute_script("""
      var zones = [], links = [];
      document.querySelectorAll('g.zone').forEach(function (g) {
        var r = g.querySelector('rect.box');
        zones.push([g.getAttribute('data-name'), g.getAttribute('data-value'), +r.getAttribute('x'),
                    +r.getAttribute('y'), +r.getAttribute('width'), +r.getAttribute('height'),
                    g.getAttribute('data-level'), g.querySelector('text.val').textContent]);
      });
      document.querySelectorAll('g.link').forEach(function (g) {
        links.push([g.getAttribute('data-id'), g.getAttribute('data-kind'), g.getAttribute('data-value')]);
      });
      return {zones: zones, links: links};""")
