#!/usr/bin/python3
"""The Calc extension end to end: installed with unopkg into a private office profile, its menu
entry and toolbar button read back from the office's configuration, and its command dispatched
in a windowed Calc under Xvfb + openbox, which must start the Rivarad window with the tick set
and leave the office listening on the window's pipe. Also the window's FILE argument.

Usage: calc_extension_test.py BUILD_DIR (run by Debian's python3, which has the UNO bridge)
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException
from com.sun.star.lang import DisposedException

BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
OFFICE = "/usr/lib/libreoffice/program/soffice"
IDENTIFIER = "ru.rudev.rivarad.calc"
COMMAND = "service:ru.rudev.rivarad.PrintOnDotMatrix?active"
TITLE = "Печать на матричный принтер..."
TITLE_EN = "Print on a dot-matrix printer..."
NOBODY = 65534
TIMEOUT = 120


def wait_for(what, probe, timeout=TIMEOUT, interval=0.2):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError("timed out waiting for " + what)


def stop(process, grace=10):
    """Ends a process this test started, by its id: politely, then by force."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(grace)


def end_process_group(process, grace=20):
    """Ends an office started in a session of its own, all of it: soffice.bin outlives the
    oosplash that started it."""
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline:
        try:
            os.killpg(process.pid, 0)
        except ProcessLookupError:
            break
        process.poll()
        time.sleep(0.1)
    else:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    process.wait(10)


def as_user(command):
    """unopkg refuses a per-user install as root: run it as nobody on a profile nobody owns."""
    if os.geteuid() != 0:
        return command
    return ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"] + command


def screenshot(display, name):
    directory = os.path.join(BUILD, "screenshots")
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, name + ".png")
    subprocess.run(["import", "-display", display, "-window", "root", path], check=True,
                   timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


def read_state(path):
    with open(path, encoding="utf-8") as file:
        return dict(line.split("=", 1) for line in file.read().splitlines())


class Xserver:
    """A private Xvfb on a display number it picks itself, with openbox on it."""

    def __init__(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as answer:
            number = answer.readline().strip()
        if not number:
            stop(self.xvfb)
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number
        self.wm = subprocess.Popen(["openbox", "--sm-disable"],
                                   env=dict(os.environ, DISPLAY=self.display),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        stop(self.wm)
        stop(self.xvfb)


class CalcSession:
    """A windowed Calc on a private Xvfb with the build's extension installed into its private
    profile. The office is reached on its control pipe; when accept_window_pipe is set it was
    started listening on the window's pipe itself (soffice --accept), as a user may do."""

    accept_window_pipe = False

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(os.path.join(os.path.dirname(OFFICE), "libvclplug_genlo.so")):
            raise AssertionError("the office has no windows: install libreoffice-calc "
                                 "(./dev installs it), not only libreoffice-calc-nogui")
        cls.work = tempfile.mkdtemp(prefix="rivarad-calc-")
        os.chmod(cls.work, 0o755)
        cls.profile = os.path.join(cls.work, "profile")
        os.mkdir(cls.profile)
        cls.home = os.path.join(cls.work, "home")
        os.mkdir(cls.home)
        if os.geteuid() == 0:
            os.chown(cls.profile, NOBODY, NOBODY)
        # A copy in the test's own folder: unopkg runs as nobody, who may not enter the checkout.
        cls.extension = os.path.join(cls.work, "rivarad-build.oxt")
        shutil.copyfile(os.path.join(BUILD, "extension", "rivarad-build.oxt"), cls.extension)
        os.chmod(cls.extension, 0o644)
        cls.unopkg_env = dict(os.environ, HOME=cls.profile)
        cls.profile_url = "file://" + cls.profile
        cls.pipe = "rivarad-calc-%d-%s" % (os.getpid(), cls.__name__)
        cls.control = cls.pipe if cls.accept_window_pipe else cls.pipe + "-control"
        cls.state = os.path.join(cls.work, "state")
        cls.x = None
        cls.office = None
        cls.window_pids = set()

    @classmethod
    def tearDownClass(cls):
        for pid in cls.window_pids:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        if cls.office is not None:
            # The filled sheet would ask whether to save; the office ends through UNO in a thread
            # of its own, so that a question nobody answers cannot hold the test.
            def end_office():
                try:
                    cls.document.setModified(False)
                    cls.desktop.terminate()
                except Exception:
                    pass

            threading.Thread(target=end_office, daemon=True).start()
            try:
                cls.office.wait(20)
            except subprocess.TimeoutExpired:
                print("the office did not end in 20 s: killed", file=sys.stderr)
                os.killpg(cls.office.pid, signal.SIGKILL)
                cls.office.wait(10)
        if cls.x is not None:
            cls.x.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def unopkg(self, *arguments):
        command = ["unopkg", *arguments, "-env:UserInstallation=" + self.profile_url]
        # From the test's own folder, which the user nobody may enter: unopkg changes back to the
        # folder it started in, and the checkout's may be private (a clone in root's home folder).
        return subprocess.run(as_user(command), cwd=self.work,
                              env=self.unopkg_env, capture_output=True, text=True, timeout=TIMEOUT)

    def start_office(self):
        cls = type(self)
        cls.x = Xserver()
        env = dict(os.environ, DISPLAY=cls.x.display, HOME=self.home,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   RIVARAD_PIPE=self.pipe, RIVARAD_STATE_FILE=self.state, SAL_USE_VCLPLUGIN="gen")
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_QPA_PLATFORM", None)
        cls.office = subprocess.Popen(
            [OFFICE, "--calc", "--norestore", "--nologo", "--nofirststartwizard",
             "-env:UserInstallation=" + self.profile_url,
             "--accept=pipe,name=%s;urp;" % self.control],
            env=env, cwd=self.work, start_new_session=True,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)

        def connect():
            try:
                return resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.control)
            except (NoConnectException, DisposedException):
                return None

        cls.ctx = wait_for("the office", connect)
        cls.smgr = cls.ctx.ServiceManager
        cls.desktop = cls.smgr.createInstanceWithContext("com.sun.star.frame.Desktop", cls.ctx)

        def calc_in_view():
            component = cls.desktop.getCurrentComponent()
            if component is not None and component.supportsService(
                    "com.sun.star.sheet.SpreadsheetDocument"):
                return component
            return None

        cls.document = wait_for("a Calc document", calc_in_view)

    def configuration(self, path, locale=None):
        """The configuration at path, its texts in the office's language or the locale given."""
        provider = self.smgr.createInstanceWithContext(
            "com.sun.star.configuration.ConfigurationProvider", self.ctx)
        arguments = [PropertyValue()]
        arguments[0].Name = "nodepath"
        arguments[0].Value = path
        if locale is not None:
            arguments.append(PropertyValue())
            arguments[1].Name = "Locale"
            arguments[1].Value = locale
        return provider.createInstanceWithArguments(
            "com.sun.star.configuration.ConfigurationAccess", tuple(arguments))

    def install_extension(self):
        added = self.unopkg("add", "--suppress-license", self.extension)
        self.assertEqual(added.returncode, 0, added.stdout + added.stderr)
        listed = self.unopkg("list", IDENTIFIER)
        self.assertEqual(listed.returncode, 0, listed.stdout + listed.stderr)
        self.assertIn("Identifier: " + IDENTIFIER, listed.stdout)
        self.assertNotIn("is registered: no", listed.stdout)

    def display_env(self):
        return dict(os.environ, DISPLAY=self.x.display)

    def windows(self, name):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                               env=self.display_env(), capture_output=True, text=True, timeout=30)
        return found.stdout.split()

    def window_pid(self, window):
        pid = subprocess.run(["xdotool", "getwindowpid", window], env=self.display_env(),
                             capture_output=True, text=True, timeout=30).stdout.strip()
        return int(pid) if pid.isdigit() else None

    def dispatch_now(self):
        helper = self.smgr.createInstanceWithContext("com.sun.star.frame.DispatchHelper", self.ctx)
        helper.executeDispatch(self.document.getCurrentController().getFrame(), COMMAND, "", 0, ())

    def dispatch(self, timeout=60):
        """The command; it returns once the job has started the window, or has shown its error
        box and had it closed. A box nobody expected fails the test instead of holding it."""
        dispatcher = threading.Thread(target=self.dispatch_now, daemon=True)
        dispatcher.start()
        dispatcher.join(timeout)
        if dispatcher.is_alive():
            screenshot(self.x.display, "calc_command_stuck")
            raise AssertionError("the command did not return (see calc_command_stuck.png)")

    def dispatch_and_wait_for_window(self):
        """The command as the menu entry gives it; returns the state the window started with."""
        if os.path.exists(self.state):
            os.remove(self.state)
        self.dispatch()
        wait_for("the window's state", lambda: os.path.exists(self.state), timeout=60)
        windows = wait_for("the Rivarad window on the display", lambda: self.windows("^Rivarad$"),
                           timeout=30)
        for window in windows:
            pid = self.window_pid(window)
            if pid:
                self.window_pids.add(pid)
        return read_state(self.state)

    def fill_sheet(self):
        sheet = self.document.getSheets().getByIndex(0)
        for row, (name, price) in enumerate([("Item", None), ("Nails", 12.5), ("Screws", 7)]):
            sheet.getCellByPosition(0, row).setString(name)
            if price is not None:
                sheet.getCellByPosition(1, row).setValue(price)

    def print_through_window_pipe(self):
        """What a print of the active workbook reads through the window's pipe."""
        printed = subprocess.run(
            [os.path.join(BUILD, "app", "rivarad-print"), "--active", "--stdout",
             "--pipe", self.pipe],
            env=dict(os.environ, HOME=self.home,
                     XDG_CONFIG_HOME=os.path.join(self.home, ".config")),
            capture_output=True, timeout=TIMEOUT)
        self.assertEqual(printed.returncode, 0, printed.stderr)
        return printed.stdout

    def pipe_answers(self):
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        # LibreOffice drops a handshake now and then when connections follow each other closely
        # (with soffice --accept as well); a second one then goes through.
        for attempt in range(3):
            try:
                resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                return True
            except NoConnectException:
                return False
            except DisposedException:
                if attempt == 2:
                    raise
        return False


class CalcExtensionTest(CalcSession, unittest.TestCase):
    def test_extension_in_calc(self):
        # 1. Installed into the private profile with unopkg.
        self.install_extension()

        # 2. The menu entry and the toolbar button are in the office's configuration.
        self.start_office()
        addons = "/org.openoffice.Office.Addons/AddonUI/"
        menu = self.configuration(addons + "OfficeMenuBarMerging/%s/ToolsMenu" % IDENTIFIER)
        self.assertEqual(menu.getByName("MergePoint"), ".uno:ToolsMenu\\.uno:MacrosMenu")
        item = menu.getByName("MenuItems").getByName("M1")
        self.assertEqual(item.getByName("URL"), COMMAND)
        # The entry and the button's tooltip in the office's interface language.
        for locale, title in (("ru", TITLE), ("en-US", TITLE_EN), ("de", TITLE_EN)):
            for path in ("OfficeMenuBarMerging/%s/ToolsMenu/MenuItems/M1",
                         "OfficeToolbarMerging/%s/StandardBar/ToolBarItems/B1"):
                entry = self.configuration(addons + path % IDENTIFIER, locale)
                self.assertEqual(entry.getByName("Title"), title, locale + " " + path)
        self.assertEqual(item.getByName("Context"), "com.sun.star.sheet.SpreadsheetDocument")
        bar = self.configuration(addons + "OfficeToolbarMerging/%s/StandardBar" % IDENTIFIER)
        self.assertEqual(bar.getByName("MergeToolBar"), "standardbar")
        self.assertEqual(bar.getByName("ToolBarItems").getByName("B1").getByName("URL"), COMMAND)

        # A sheet to print, and Calc's Tools menu opened for a person to look at.
        self.fill_sheet()
        self.document.getCurrentController().getFrame().getContainerWindow().setFocus()
        time.sleep(1)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+t"], env=self.display_env(),
                       timeout=30)
        time.sleep(1.5)
        screenshot(self.x.display, "calc_tools_menu")
        subprocess.run(["xdotool", "key", "Escape"], env=self.display_env(), timeout=30)
        time.sleep(0.5)

        # 3. Another office on the window's pipe: the command says so and starts no window, which
        #    would print that office's workbook.
        self.assertFalse(self.pipe_answers(), "the window's pipe answered before the command")
        self.other_office_holds_the_pipe()

        # 4. The command starts the window with the tick set.
        state = self.dispatch_and_wait_for_window()
        self.assertEqual(state["active"], "1")
        self.assertEqual(state["sheet"], "1")
        time.sleep(1)
        screenshot(self.x.display, "calc_rivarad_window")

        # 5. The office now listens on the window's pipe, and a print through it reads the
        #    workbook in view.
        self.assertTrue(self.pipe_answers(), "the office does not listen on " + self.pipe)
        printed = self.print_through_window_pipe()
        self.assertIn(b"Nails", printed)
        self.assertIn(b"Screws", printed)

        # 6. Once more, with the pipe already ours: the window already open takes the command,
        #    no error and no second window.
        self.assertEqual(self.dispatch_and_wait_for_window()["active"], "1")
        self.assertEqual(len(self.windows("^Rivarad$")), 1)

    def other_office_holds_the_pipe(self):
        profile = tempfile.mkdtemp(prefix="rivarad-other-", dir=self.work)
        other = subprocess.Popen(
            [OFFICE, "--headless", "--norestore", "--nologo",
             "-env:UserInstallation=file://" + profile,
             "--accept=pipe,name=%s;urp;" % self.pipe],
            env=dict(os.environ, HOME=self.home), start_new_session=True,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for("the other office", self.pipe_answers)
            dispatcher = threading.Thread(target=self.dispatch_now, daemon=True)
            dispatcher.start()
            boxes = wait_for("the error box", lambda: self.windows("^Rivarad for Excel$"),
                             timeout=60)
            time.sleep(0.5)
            screenshot(self.x.display, "calc_pipe_taken_error")
            subprocess.run(["xdotool", "windowactivate", "--sync", boxes[0], "key", "Return"],
                           env=self.display_env(), timeout=30)
            dispatcher.join(30)
            self.assertFalse(dispatcher.is_alive(), "the error box did not close")
            self.assertFalse(os.path.exists(self.state), "a window started for the other office")
        finally:
            end_process_group(other)
        self.assertFalse(self.pipe_answers(), "the other office still answers")


class CalcListeningAlreadyTest(CalcSession, unittest.TestCase):
    """An office the user started with --accept on the window's pipe is used as it is."""

    accept_window_pipe = True

    def test_command_in_an_office_already_listening(self):
        self.install_extension()
        self.start_office()
        self.fill_sheet()
        self.assertEqual(self.dispatch_and_wait_for_window()["active"], "1")
        self.assertIn(b"Nails", self.print_through_window_pipe())


class WindowFileArgumentTest(unittest.TestCase):
    def test_file_is_chosen(self):
        work = tempfile.mkdtemp(prefix="rivarad-file-")
        try:
            books = os.path.join(work, "Книги")
            os.mkdir(books)
            book = os.path.join(books, "ledger.ods")
            with open(book, "wb") as file:
                file.write(b"x")
            state = os.path.join(work, "state")
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=work,
                       XDG_CONFIG_HOME=os.path.join(work, ".config"), RIVARAD_STATE_FILE=state)
            window = subprocess.Popen([os.path.join(BUILD, "app", "rivarad"), "--sheet", "3", book],
                                      env=env, cwd=work, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            try:
                wait_for("the window's state", lambda: os.path.exists(state), timeout=60)
            finally:
                stop(window)
            self.assertEqual(read_state(state),
                             {"sheet": "3", "active": "0", "directory": books,
                              "file": "ledger.ods"})
        finally:
            shutil.rmtree(work, ignore_errors=True)


class ExtensionArchiveTest(unittest.TestCase):
    def test_archives(self):
        for name, program in (("rivarad.oxt", 'PROGRAM = "rivarad"'),
                              ("rivarad-build.oxt",
                               'PROGRAM = "%s"' % os.path.join(BUILD, "app", "rivarad"))):
            with zipfile.ZipFile(os.path.join(BUILD, "extension", name)) as archive:
                names = set(archive.namelist())
                for wanted in ("description.xml", "META-INF/manifest.xml", "Addons.xcu",
                               "rivarad_calc.py", "icons/rivarad_16.png"):
                    self.assertIn(wanted, names, name)
                source = archive.read("rivarad_calc.py").decode()
                self.assertIn(program, source.splitlines(), name)
                compile(source, name + "/rivarad_calc.py", "exec")


class ExtensionLanguageTest(unittest.TestCase):
    """The boxes of the job speak the office's language: Russian for a Russian office, English
    for any other."""

    def test_texts_follow_the_office_locale(self):
        namespace = {}
        path = os.path.join(BUILD, "extension", "rivarad", "rivarad_calc.py")
        with open(path, encoding="utf-8") as source:
            exec(compile(source.read(), path, "exec"), namespace)
        language_of, text = namespace["language_of"], namespace["text"]
        for locale, language in (("ru-RU", "ru"), ("ru_RU.UTF-8", "ru"), ("ru", "ru"),
                                 ("en-US", "en"), ("uk-UA", "en"), ("", "en"), (None, "en")):
            self.assertEqual(language_of(locale), language, locale)
        self.assertEqual(text("other office", "ru") % "rivarad",
                         "на канале rivarad отвечает другой офис. Печатайте из того офиса или "
                         "закройте его")
        self.assertEqual(text("not found", "en") % "rivarad",
                         "Rivarad cannot be started: rivarad was not found.")
        for key in namespace["TEXTS"]:
            self.assertNotEqual(text(key, "ru"), text(key, "en"), key)


if __name__ == "__main__":
    unittest.main(verbosity=2)
