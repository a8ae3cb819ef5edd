class YoutubeDLError(Exception):
    pass


class ExtractorError(YoutubeDLError):
    pass


class UnsupportedError(ExtractorError):
    pass


class DownloadError(YoutubeDLError):
    def __init__(self, msg, exc_info=None):
        super().__init__(msg)
        self.exc_info = exc_info
