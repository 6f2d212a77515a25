#!/usr/bin/env python3
"""Reads what the program exported the way other mail software would, with Python's own
mailbox and email packages, and prints one JSON object per message: subject, sender, date,
the text, and each attachment's name, size and SHA-256.

    read_mail_files.py mbox FILE
    read_mail_files.py eml FOLDER      (the .eml files in name order)
"""
import email
import email.policy
import hashlib
import json
import mailbox
import os
import sys


def describe(msg):
    text = None
    files = []
    for part in msg.walk():
        if part.is_multipart():
            continue
        name = part.get_filename()
        if name is None and part.get_content_type() == "text/plain" and text is None:
            text = part.get_content()
            continue
        data = part.get_payload(decode=True) or b""
        files.append({"name": name, "size": len(data), "sha256": hashlib.sha256(data).hexdigest()})
    return {
        "subject": str(msg["subject"] or ""),
        "from": str(msg["from"] or ""),
        "date": str(msg["date"] or ""),
        "text": text,
        "files": files,
    }


def main():
    kind, path = sys.argv[1], sys.argv[2]
    out = []
    if kind == "mbox":
        box = mailbox.mbox(path, factory=lambda f: email.message_from_binary_file(f, policy=email.policy.default),
                           create=False)
        for msg in box:
            out.append(describe(msg))
    else:
        for name in sorted(os.listdir(path)):
            if name.endswith(".eml"):
                with open(os.path.join(path, name), "rb") as f:
                    d = describe(email.message_from_binary_file(f, policy=email.policy.default))
                d["file"] = name
                out.append(d)
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
