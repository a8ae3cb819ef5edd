"""A tiny stand-in for the engine: fails in the ways a loopback server cannot provoke ("fake://<case>")."""
from . import utils, version  # noqa: F401

_FAILURES = {
    "drm": lambda: utils.DownloadError("ERROR: [fake] x: This video is DRM protected",
                                       (None, utils.ExtractorError("This video is DRM protected"), None)),
    "format": lambda: utils.DownloadError("ERROR: [fake] x: Requested format is not available"),
    "noformats": lambda: utils.DownloadError("ERROR: [fake] x: No video formats found!"),
    "unsupported": lambda: utils.DownloadError("ERROR: Unsupported URL: fake://unsupported",
                                               (None, utils.UnsupportedError("fake://unsupported"), None)),
    "ffmpeg": lambda: utils.DownloadError(
        "ERROR: Postprocessing: ffprobe and ffmpeg not found. Please install or provide the path"),
    "cookies": lambda: utils.DownloadError("ERROR: could not find chrome cookies database in \"/x\""),
    "private": lambda: utils.DownloadError("ERROR: [fake] x: Private video. Sign in if you've been granted access"),
    "engine": lambda: utils.DownloadError("ERROR: [fake] x: Unable to extract uploader id; please report this issue"),
    "other": lambda: utils.DownloadError("ERROR: something odd"),
}


class YoutubeDL:
    def __init__(self, params=None):
        self.params = params or {}

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False

    def extract_info(self, url, download=True):
        case = url.split("://", 1)[-1]
        raise _FAILURES.get(case, _FAILURES["other"])()

    def sanitize_info(self, info):
        return info
