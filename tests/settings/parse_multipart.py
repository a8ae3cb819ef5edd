#!/usr/bin/python3
"""Parses a saved multipart/form-data request with Python's email package and prints its parts as JSON:
[{"name": …, "filename": … or null, "type": …, "size": n, "text": … (text parts only)}].

usage: parse_multipart.py HEADERS_FILE BODY_FILE
"""
import json
import sys
from email import policy
from email.parser import BytesParser


def main():
    with open(sys.argv[1], "rb") as handle:
        lines = handle.read().split(b"\r\n")
    content_type = next(line.split(b":", 1)[1].strip() for line in lines if line.lower().startswith(b"content-type:"))
    with open(sys.argv[2], "rb") as handle:
        body = handle.read()
    message = BytesParser(policy=policy.HTTP).parsebytes(b"Content-Type: " + content_type + b"\r\n\r\n" + body)
    if not message.is_multipart() or message.defects:
        print(json.dumps({"error": [str(defect) for defect in message.defects]}))
        return 1
    parts = []
    for part in message.iter_parts():
        payload = part.get_payload(decode=True)
        entry = {"name": part.get_param("name", header="content-disposition"), "filename": part.get_filename(),
                 "type": part.get_content_type(), "size": len(payload)}
        if part.get_filename() is None:
            entry["text"] = payload.decode("utf-8")
        parts.append(entry)
    print(json.dumps(parts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
