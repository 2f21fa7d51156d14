"""The stand-in application's automation endpoint, as the tests and the drivers reach it: its
port from the file that the application writes, one call with its JSON answer, and the end of
a host through it."""
import json
import os
import urllib.error
import urllib.request


def read_port_file(path):
    """The port in a file that its writer renames into place, or None while there is none."""
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        text = f.read().strip()
    return int(text) if text.isdigit() else None


def automation_call(port, method, path, body=None, expect=200, timeout=30):
    """Calls `method` `path` of the endpoint on 127.0.0.1:`port`, with `body` as JSON, and gives
    the answer's JSON. An answer of another status than `expect` raises AssertionError with
    the status and the answer's text."""
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=data,
                                     method=method, headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=timeout) as answer:
            status, text = answer.status, answer.read()
    except urllib.error.HTTPError as error:
        status, text = error.code, error.read()
    if status != expect:
        raise AssertionError("%s %s answered %d, not %d: %s"
                             % (method, path, status, expect, text.decode(errors="replace")))
    return json.loads(text)


def stop_host(process, port, timeout=20):
    """Ends a host whose application serves the endpoint on `port` (None while it has none):
    asks the application to quit, which closes the main window, and waits for the process to
    end; kills it when it cannot be asked or does not end in `timeout` seconds."""
    if process.poll() is not None:
        return
    if port is not None:
        try:
            automation_call(port, "POST", "/quit", {})
            process.wait(timeout=timeout)
            return
        except Exception:  # no answer, or no end in time
            pass
    process.kill()
    process.wait()
