#!/usr/bin/python3
"""Prints the title of Rivarad's Tools menu entry as a headless office with a fresh profile in
PROFILE_DIR sees it in the interface language LOCALE (ru unless given), or nothing when the
office has no such entry.

Usage: office_menu_title.py PROFILE_DIR [LOCALE]
"""

import os
import signal
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException
from com.sun.star.lang import DisposedException
from com.sun.star.container import NoSuchElementException

OFFICE = "/usr/lib/libreoffice/program/soffice"
ENTRY = ("/org.openoffice.Office.Addons/AddonUI/OfficeMenuBarMerging/ru.rudev.rivarad.calc/"
         "ToolsMenu/MenuItems/M1")


def main(profile, locale="ru"):
    os.makedirs(profile, exist_ok=True)
    pipe = "rivarad-menu-title-%d" % os.getpid()
    office = subprocess.Popen(
        [OFFICE, "--headless", "--norestore", "--nologo", "-env:UserInstallation=file://" + profile,
         "--accept=pipe,name=%s;urp;" % pipe],
        env=dict(os.environ, HOME=profile), start_new_session=True,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + 120
        while True:
            try:
                ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except (NoConnectException, DisposedException):
                if time.monotonic() > deadline or office.poll() is not None:
                    raise
                time.sleep(0.2)
        provider = ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.configuration.ConfigurationProvider", ctx)
        argument = PropertyValue()
        argument.Name = "nodepath"
        argument.Value = ENTRY
        language = PropertyValue()
        language.Name = "Locale"
        language.Value = locale
        try:
            entry = provider.createInstanceWithArguments(
                "com.sun.star.configuration.ConfigurationAccess", (argument, language))
            print(entry.getByName("Title"))
        except (NoSuchElementException, uno.getClass("com.sun.star.uno.Exception")):
            print("")
        try:
            ctx.ServiceManager.createInstanceWithContext(
                "com.sun.star.frame.Desktop", ctx).terminate()
        except Exception:
            pass
        office.wait(30)
    finally:
        if office.poll() is None:
            os.killpg(office.pid, signal.SIGKILL)
            office.wait(10)


if __name__ == "__main__":
    main(*sys.argv[1:3])
