#!/usr/bin/python3
"""Tolvane's downloader driver: one request file in, JSON lines out, over the yt_dlp Python API.

Usage: python3 zodizeveza_driver.py REQUEST.json

Standard output carries only events, one JSON object per line ("info", "progress", "postprocessing",
"done", "error", "engine_status"). Everything else (the engine's own messages, tracebacks, tools it runs)
goes to standard error. Exit status 0 after a result, 1 after an "error" event; a crash before any event
exits non-zero with the reason on standard error.

The engine is loaded from the engine override folder
($XDG_DATA_HOME/Tolvane/DidoduzeViriruro/EngineOverride/site-packages) when one is installed ("managed"),
else from the Python installation ("bundled"). Media tools come from $ZIV_ARCH_RUNTIME_DIR/bin.
"""
import json
import os
import shutil
import signal
import sys
import tempfile
import time

# Events go to a private copy of standard output; the real descriptor 1 is pointed at standard error so that a
# stray print of the engine (or of a tool it runs) can never corrupt the event stream.
_events = os.fdopen(os.dup(1), "w", encoding="utf-8", buffering=1)
os.dup2(2, 1)
sys.stdout = sys.stderr

ERROR_CODES = {
    "unsupported", "private", "drm", "network", "rate_limited", "unavailable", "no_formats",
    "format_unavailable", "ffmpeg_missing", "engine", "cookies_unavailable", "cancelled", "invalid_output",
}
QUALITY_HEIGHTS = {"720p": 720, "1080p": 1080, "4k": 2160}
PROGRESS_INTERVAL = 0.1  # seconds between two progress events of one file


class Cancelled(BaseException):
    """Raised by the terminate signal; a BaseException so the engine's own handlers do not swallow it."""


class CookiesUnavailable(Exception):
    """The user's cookies file cannot be read."""


def emit(event):
    _events.write(json.dumps(event, ensure_ascii=False, separators=(",", ":")) + "\n")
    _events.flush()


def emit_error(code, message):
    emit({"type": "error", "code": code if code in ERROR_CODES else "unknown", "message": message or ""})


def log(text):
    sys.stderr.write(text.rstrip("\n") + "\n")
    sys.stderr.flush()


def override_site_packages():
    data = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(data, "Tolvane", "DidoduzeViriruro", "EngineOverride", "site-packages")


def load_engine():
    """Imports yt_dlp, preferring the override copy. A broken override fails loudly (the app offers a reset)."""
    override = override_site_packages()
    source = "bundled"
    if os.path.isdir(os.path.join(override, "yt_dlp")):
        sys.path.insert(0, override)
        source = "managed"
    import yt_dlp  # noqa: E402  (import after choosing the path)
    if source == "managed" and not os.path.abspath(yt_dlp.__file__).startswith(os.path.abspath(override)):
        source = "bundled"
    return yt_dlp, source


class EngineLogger:
    """The engine's messages go to standard error only."""

    def debug(self, msg):
        if not msg.startswith("[debug] "):
            log(msg)

    def info(self, msg):
        log(msg)

    def warning(self, msg):
        log("WARNING: " + msg)

    def error(self, msg):
        log(msg)


# ---------------------------------------------------------------------------------------------- errors

def _chain(exc):
    """The exception and everything it wraps: exc_info of DownloadError, cause, __cause__, __context__, reason."""
    seen = []
    stack = [exc]
    while stack:
        current = stack.pop(0)
        if current is None or any(current is s for s in seen) or len(seen) > 16:
            continue
        seen.append(current)
        exc_info = getattr(current, "exc_info", None)
        if isinstance(exc_info, tuple) and len(exc_info) > 1:
            stack.append(exc_info[1])
        for attribute in ("cause", "__cause__", "__context__", "reason"):
            value = getattr(current, attribute, None)
            if isinstance(value, BaseException):
                stack.append(value)
    return seen


def _http_status(exc):
    for attribute in ("code", "status"):
        value = getattr(exc, attribute, None)
        if isinstance(value, int) and 100 <= value <= 599:
            return value
    response = getattr(exc, "response", None)
    status = getattr(response, "status", None)
    return status if isinstance(status, int) else None


def classify(exc, engine):
    """The error code of a failure: HTTP status first, then the exception's type, then its text."""
    chain = _chain(exc)
    utils = getattr(engine, "utils", None)

    def kind(name):
        cls = getattr(utils, name, None)
        return cls if isinstance(cls, type) else None

    import urllib.error
    for item in chain:
        if not (isinstance(item, urllib.error.HTTPError) or type(item).__name__.endswith("HTTPError")):
            continue
        status = _http_status(item)
        if status is None:
            continue
        if status == 429:
            return "rate_limited"
        if status in (401, 403):
            return "private"
        if status in (404, 410):
            return "unavailable"
        if status == 451:
            return "unavailable"
        if status >= 500:
            return "network"
    for item in chain:
        for name, code in (("UnsupportedError", "unsupported"), ("GeoRestrictedError", "unavailable"),
                           ("UnavailableVideoError", "unavailable")):
            cls = kind(name)
            if cls is not None and isinstance(item, cls):
                return code
    import socket
    import ssl
    for item in chain:
        if isinstance(item, (ConnectionError, socket.timeout, socket.gaierror, ssl.SSLError, TimeoutError)):
            return "network"
        if isinstance(item, urllib.error.URLError) and not isinstance(item, urllib.error.HTTPError):
            return "network"
        if isinstance(item, OSError) and item.errno in (101, 104, 110, 111, 113):
            return "network"
    text = " ".join(str(item) for item in chain).lower()
    if "drm" in text:
        return "drm"
    if "requested format is not available" in text:
        return "format_unavailable"
    if "no video formats found" in text or "no formats found" in text:
        return "no_formats"
    if "ffmpeg" in text and ("not found" in text or "not installed" in text or "missing" in text):
        return "ffmpeg_missing"
    if "ffprobe" in text and "not found" in text:
        return "ffmpeg_missing"
    if "cookie" in text and ("could not" in text or "failed" in text or "not find" in text or "unsupported" in text):
        return "cookies_unavailable"
    if any(words in text for words in ("sign in", "login required", "log in", "private video", "members-only")):
        return "private"
    if "unsupported url" in text:
        return "unsupported"
    if any(words in text for words in ("video unavailable", "has been removed", "not available")):
        return "unavailable"
    if "too many requests" in text:
        return "rate_limited"
    if "unable to extract" in text or "please update" in text:
        return "engine"
    return "unknown"


def message_of(exc):
    text = str(exc).strip()
    if text.startswith("ERROR: "):
        text = text[7:]
    return text or type(exc).__name__


# ---------------------------------------------------------------------------------------------- options

class PrivateCookies:
    """A 0600 copy of the user's cookies file: the engine rewrites the file it is given."""

    def __init__(self, path):
        self.folder = None
        self.path = None
        if path:
            self.folder = tempfile.mkdtemp(prefix="tolvane-cookies-")
            os.chmod(self.folder, 0o700)
            self.path = os.path.join(self.folder, "cookies.txt")
            try:
                descriptor = os.open(self.path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
                with os.fdopen(descriptor, "wb") as target, open(path, "rb") as source:
                    shutil.copyfileobj(source, target)
            except OSError as error:
                self.close()
                raise CookiesUnavailable("Could not read the cookies file (%s)." % error.strerror) from None

    def close(self):
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)


def base_options(request, cookies):
    options = {
        "quiet": True,
        "no_warnings": False,
        "noprogress": True,
        "logger": EngineLogger(),
        "color": "no_color",
        "socket_timeout": 20,
    }
    runtime = os.environ.get("ZIV_ARCH_RUNTIME_DIR")
    if runtime and os.path.isdir(os.path.join(runtime, "bin")):
        options["ffmpeg_location"] = os.path.join(runtime, "bin")
    browser = request.get("cookies_from_browser")
    if isinstance(browser, str) and browser:
        if browser == "safari" and sys.platform != "darwin":
            raise CookiesUnavailable("Safari keeps no cookies on this system.")
        options["cookiesfrombrowser"] = (browser,)
    elif cookies.path:
        options["cookiefile"] = cookies.path
    return options


def format_selector(request):
    if request.get("mode") == "audio":
        return "bestaudio/best"
    height = QUALITY_HEIGHTS.get(request.get("video_quality"))
    # "<=?" lets formats without a known height (direct links) through.
    limit = "[height<=?%d]" % height if height else ""
    return "bv*%s+ba/b%s" % (limit, limit)


def download_options(request, cookies, state):
    options = base_options(request, cookies)
    output_dir = request.get("output_dir") or os.getcwd()
    options.update({
        "outtmpl": {"default": os.path.join(output_dir, "%(title).180B [%(id)s].%(ext)s")},
        "format": format_selector(request),
        "noplaylist": not bool(request.get("allow_playlist")),
        "restrictfilenames": False,
        "windowsfilenames": False,
        "overwrites": False,
        "continuedl": True,
        "progress_hooks": [state.on_progress],
        "postprocessor_hooks": [state.on_postprocess],
        "post_hooks": [state.on_finished_file],
    })
    if not request.get("allow_playlist"):
        options["playlist_items"] = "1"  # a playlist link then gives its first entry only
    postprocessors = []
    if request.get("mode") == "audio":
        codec = request.get("audio_format") if request.get("audio_format") in ("mp3", "m4a") else "mp3"
        postprocessors.append({"key": "FFmpegExtractAudio", "preferredcodec": codec, "preferredquality": "0"})
    else:
        container = request.get("video_format")
        if container in ("mp4", "mkv"):
            options["merge_output_format"] = container
            postprocessors.append({"key": "FFmpegVideoRemuxer", "preferedformat": container})
    options["postprocessors"] = postprocessors
    return options


class DownloadState:
    def __init__(self):
        self.last_progress = {}
        self.final_path = None
        self.last_postprocessor = None

    def on_progress(self, status):
        if status.get("status") not in ("downloading", "finished"):
            return
        finished = status.get("status") == "finished"
        name = status.get("tmpfilename") or status.get("filename") or ""
        now = time.monotonic()
        # At most one event per interval per file, but the last one always goes out.
        if not finished and now - self.last_progress.get(name, 0) < PROGRESS_INTERVAL:
            return
        self.last_progress[name] = now
        total = status.get("total_bytes") or status.get("total_bytes_estimate")
        event = {"type": "progress", "downloaded_bytes": status.get("downloaded_bytes"),
                 "total_bytes": total, "speed": status.get("speed")}
        if name:
            event["tmpfilename"] = name
        emit(event)

    def on_postprocess(self, status):
        if status.get("status") == "started" and status.get("postprocessor") != self.last_postprocessor:
            self.last_postprocessor = status.get("postprocessor")
            emit({"type": "postprocessing", "postprocessor": status.get("postprocessor") or ""})

    def on_finished_file(self, path):
        self.final_path = path


# ---------------------------------------------------------------------------------------------- actions

def check_engine(_request):
    engine, source = load_engine()
    version = getattr(getattr(engine, "version", None), "__version__", None) or "unknown"
    package = os.path.dirname(os.path.abspath(engine.__file__))
    detail = ("engine override folder" if source == "managed"
              else "Python %d.%d installation" % sys.version_info[:2])
    emit({"type": "engine_status", "yt_dlp_version": version, "source": source,
          "source_detail": detail, "package_path": package})
    return 0


def fetch_info(request):
    engine, _ = load_engine()
    cookies = PrivateCookies(request.get("cookies_file"))
    try:
        options = base_options(request, cookies)
        options.update({"skip_download": True, "extract_flat": "in_playlist", "noplaylist": False})
        with engine.YoutubeDL(options) as ydl:
            info = ydl.extract_info(request.get("url") or "", download=False)
        info = ydl.sanitize_info(info) if hasattr(ydl, "sanitize_info") else info
        is_playlist = info.get("_type") in ("playlist", "multi_video")
        entries = info.get("entries") if is_playlist else None
        entries = list(entries) if entries is not None else None
        event = {"type": "info", "id": info.get("id") or "", "title": info.get("title") or "Untitled",
                 "duration": info.get("duration"), "thumbnail": info.get("thumbnail"),
                 "uploader": info.get("uploader"),
                 "webpage_url": info.get("webpage_url") or info.get("original_url") or "",
                 "is_playlist": is_playlist}
        if is_playlist:
            event["playlist_count"] = info.get("playlist_count") or len(entries or [])
        emit(event)
        return 0
    finally:
        cookies.close()


def download(request):
    engine, _ = load_engine()
    cookies = PrivateCookies(request.get("cookies_file"))
    state = DownloadState()
    try:
        with engine.YoutubeDL(download_options(request, cookies, state)) as ydl:
            info = ydl.extract_info(request.get("url") or "", download=True)
        info = info or {}
        path = state.final_path
        if path is None:
            downloads = info.get("requested_downloads") or []
            if downloads:
                path = downloads[-1].get("filepath")
        if path is None:
            for entry in reversed(info.get("entries") or []):
                for item in (entry or {}).get("requested_downloads") or []:
                    path = path or item.get("filepath")
        event = {"type": "done", "title": info.get("title"), "id": info.get("id")}
        if path and os.path.exists(path):
            event["filepath"] = os.path.abspath(path)
        emit(event)
        return 0
    finally:
        cookies.close()


ACTIONS = {"check_engine": check_engine, "fetch_info": fetch_info, "download": download}


def on_terminate(_signum, _frame):
    # Once is enough: a second signal must not interrupt the report of the first.
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    raise Cancelled()


def main(argv):
    signal.signal(signal.SIGTERM, on_terminate)
    if len(argv) != 2:
        log("usage: zodizeveza_driver.py REQUEST.json")
        return 2
    try:
        with open(argv[1], "rb") as handle:
            request = json.load(handle)
    finally:
        # The request holds whole links, tokens and passwords: gone as soon as it is read.
        try:
            os.unlink(argv[1])
        except OSError:
            pass
    if not isinstance(request, dict) or request.get("action") not in ACTIONS:
        log("unknown or missing action")
        return 2
    action = ACTIONS[request["action"]]
    if request["action"] == "check_engine":
        return action(request)  # a broken engine crashes here: the app tells bundled from override damage
    engine = None
    try:
        engine, _ = load_engine()
        return action(request)
    except Cancelled:
        emit_error("cancelled", "Stopped by the application.")
        return 1
    except (KeyboardInterrupt, SystemExit):
        raise
    except ImportError:
        raise
    except CookiesUnavailable as error:
        emit_error("cookies_unavailable", str(error))
        return 1
    except Exception as error:  # every failure of a job ends as one error event
        code = classify(error, engine)
        log("%s: %s" % (type(error).__name__, message_of(error)))
        emit_error(code, message_of(error))
        return 1


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except Cancelled:
        emit_error("cancelled", "Stopped by the application.")
        sys.exit(1)
