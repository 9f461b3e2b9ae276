"""Starting and stopping local tidemarrow-server and nginx processes, shared by
tools/bench-http and tools/scale-local. Everything listens on loopback."""
import http.client
import os
import re
import socket
import struct
import subprocess
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BIN = os.path.join(ROOT, "build", "release", "bin")


# ---- the game protocol, just enough to log in and play ----------------------

def wire_string(s):
    b = s.encode() if isinstance(s, str) else s
    return struct.pack(">h", len(b)) + b


def game_request(player, command, payload=b""):
    return struct.pack(">hih", 6 + len(payload), player, command) + payload


def replies(body):
    if len(body) < 2:
        return []
    (count,) = struct.unpack(">h", body[:2])
    out, off = [], 2
    for _ in range(count):
        (length, cmd) = struct.unpack(">hh", body[off:off + 4])
        out.append((cmd, body[off + 4:off + length]))
        off += length
    return out


def post(port, body, cookie="", source=None, timeout=30):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout, source_address=source)
    headers = {"Content-Type": "application/x-www-form-urlencoded"}
    if cookie:
        headers["Cookie"] = cookie
    conn.request("POST", "/game", body, headers)
    r = conn.getresponse()
    data = r.read()
    set_cookie = r.getheader("Set-Cookie") or ""
    conn.close()
    return replies(data), set_cookie.split(";")[0]


def guest_login(port, account):
    payload = b"\x00" + wire_string(account) + b"\x02" + wire_string("1.6.0") + wire_string("bench") + wire_string("")
    rs, cookie = post(port, game_request(0, 101, payload))
    if not rs or rs[0][0] != 101:
        raise RuntimeError("login refused: %r" % rs)
    (player,) = struct.unpack(">i", rs[0][1][:4])
    return player, cookie


# ---- processes ----------------------------------------------------------------

def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_port(port):
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("nothing listens on port %d" % port)


def nginx_conf(work, http_body, workers=2):
    """A whole nginx.conf with its pid, log and temporary files under work."""
    return """worker_processes %(n)d;
daemon off;
pid %(w)s/nginx.pid;
error_log %(w)s/nginx-error.log warn;
events { worker_connections 8192; }
http {
  access_log off;
  client_body_temp_path %(w)s/body; proxy_temp_path %(w)s/proxy; fastcgi_temp_path %(w)s/fcgi;
  uwsgi_temp_path %(w)s/uwsgi; scgi_temp_path %(w)s/scgi;
%(body)s
}
""" % {"w": work, "n": workers, "body": http_body}


def start_nginx(work, conf, port, prefix=()):
    """Runs nginx on the configuration file conf with work as its prefix and
    waits until port answers. prefix: taskset, runuser and the like."""
    p = subprocess.Popen(list(prefix) + ["nginx", "-p", work, "-e", os.path.join(work, "nginx-error.log"), "-c", conf],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_port(port)
    except RuntimeError:
        stop(p)
        raise RuntimeError("nginx did not start (see %s/nginx-error.log)" % work)
    return p


def start_server(work, db, extra=(), prefix=(), log_name="server.err", listen="127.0.0.1:0"):
    """Starts the release tidemarrow-server; returns the process and its port."""
    err = open(os.path.join(work, log_name), "a")
    p = subprocess.Popen(list(prefix) + [os.path.join(BIN, "tidemarrow-server"), "--listen", listen, "--db", db,
                                         "--content", work] + list(extra),
                         stdout=subprocess.PIPE, stderr=err, text=True)
    err.close()
    line = p.stdout.readline()
    m = re.search(r":(\d+)$", line.strip())
    if not m:
        p.kill()
        p.wait()
        raise RuntimeError("the server did not start: %r (see %s/%s)" % (line, work, log_name))
    return p, int(m.group(1))


def stop(p):
    p.terminate()
    try:
        p.wait(timeout=20)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
