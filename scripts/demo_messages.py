#!/usr/bin/env python3
"""Writes a few Japanese demo messages into a maildir's new/ folder, as a mail server would
deliver them: ISO-2022-JP with circled numbers and a wave dash (the Windows repertoire, written
the way Japanese mail programs write it), a message with a Japanese-named attachment, and a
UTF-8 message."""
import base64
import os
import sys
import time
from email.header import Header
from email.utils import formatdate


def jis(text):
    """ISO-2022-JP bytes for text, through code page 932 (so NEC and IBM characters survive)."""
    out = bytearray()
    mode = "ascii"
    for ch in text:
        b = ch.encode("cp932")
        if len(b) == 1:
            if b[0] >= 0xA1:  # half-width kana
                if mode != "kana":
                    out += b"\x1b(I"
                    mode = "kana"
                out.append(b[0] - 0x80)
                continue
            if mode != "ascii":
                out += b"\x1b(B"
                mode = "ascii"
            out += b
            continue
        c1, c2 = b
        if mode != "jis":
            out += b"\x1b$B"
            mode = "jis"
        if c1 >= 0xE0:
            c1 -= 0x40
        j1 = (c1 - 0x81) * 2 + 0x21
        if c2 >= 0x9F:
            j1 += 1
            j2 = c2 - 0x7E
        else:
            j2 = c2 - 0x1F if c2 < 0x7F else c2 - 0x20
        out += bytes([j1, j2])
    if mode != "ascii":
        out += b"\x1b(B"
    return bytes(out)


def encoded_word(text):
    return "=?ISO-2022-JP?B?" + base64.b64encode(jis(text)).decode() + "?="


def head(subject_word, sender, extra):
    return (
        "From: " + sender + "\r\n"
        "To: demo@example.jp\r\n"
        "Subject: " + subject_word + "\r\n"
        "Date: " + formatdate(localtime=True) + "\r\n"
        "MIME-Version: 1.0\r\n" + extra
    ).encode()


def messages():
    yield head(
        encoded_word("ようこそ①　個性メールへ"),
        encoded_word("個性メール") + " <info@example.jp>",
        "Content-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n\r\n",
    ) + jis(
        "はじめまして。\r\n"
        "このメールは、デモ用のメールサーバーから届きました。\r\n"
        "①受信　②一覧　③返事　の順にお試し下さい。\r\n"
        "営業時間は９時～１７時です。㈱デモ商事\r\n"
    ) + b"\r\n"

    name = "会議の資料.txt"
    attachment = base64.b64encode("会議は明日の１０時からです。\r\n".encode("cp932")).decode()
    yield head(
        encoded_word("会議の資料をお送りします"),
        encoded_word("日本花子") + " <hanako@example.jp>",
        'Content-Type: multipart/mixed; boundary="demo-boundary"\r\n\r\n',
    ) + b"--demo-boundary\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n\r\n" + jis(
        "資料を添付しました。ご確認下さい。\r\n"
    ) + (
        "\r\n--demo-boundary\r\n"
        'Content-Type: text/plain; charset=Shift_JIS; name="' + encoded_word(name) + '"\r\n'
        'Content-Disposition: attachment; filename="' + encoded_word(name) + '"\r\n'
        "Content-Transfer-Encoding: base64\r\n\r\n" + attachment + "\r\n--demo-boundary--\r\n"
    ).encode()

    yield head(
        Header("UTF-8のメールです", "utf-8").encode(),
        "taro@example.jp",
        "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n",
    ) + "こんにちは。UTF-8 で書かれたメールも読めます。\r\n".encode("utf-8")


def main():
    maildir = sys.argv[1]
    for sub in ("new", "cur", "tmp"):
        os.makedirs(os.path.join(maildir, sub), exist_ok=True)
    now = int(time.time())
    for i, raw in enumerate(messages(), 1):
        name = "%d.demo%02d.localhost" % (now, i)
        tmp = os.path.join(maildir, "tmp", name)
        with open(tmp, "wb") as f:
            f.write(raw)
        os.rename(tmp, os.path.join(maildir, "new", name))


if __name__ == "__main__":
    main()
