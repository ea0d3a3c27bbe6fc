import uno, time, sys
local=uno.getComponentContext()
res=local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver",local)
for i in range(100):
    try: ctx=res.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext"%sys.argv[1]); break
    except Exception: time.sleep(0.3)
smgr=ctx.ServiceManager
try:
    dc=smgr.createInstanceWithContext("com.sun.star.awt.DisplayConnection",ctx)
    print("dc", dc, dc.getIdentifier() if dc else None)
except Exception as e: print("dcerr", e)
tk=smgr.createInstanceWithContext("com.sun.star.awt.Toolkit",ctx)
try: print("wa", tk.getWorkArea())
except Exception as e: print("waerr", e)
try: print("dc2", tk.getDisplayConnection() if hasattr(tk,'getDisplayConnection') else 'n/a')
except Exception as e: print(e)
