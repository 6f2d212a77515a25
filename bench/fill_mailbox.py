#!/usr/bin/env python3
# Puts N messages of about SIZE bytes (Japanese text, ISO-2022-JP) into a maildir.
#   fill_mailbox.py MAILDIR N SIZE [UID] [text|attachment]
# "attachment": a short text and a binary file of about SIZE bytes in base64 instead.
import base64, os, sys
maildir, n, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
uid = int(sys.argv[4]) if len(sys.argv) > 4 else -1
kind = sys.argv[5] if len(sys.argv) > 5 else 'text'
for sub in ('cur', 'new', 'tmp'):
    os.makedirs(os.path.join(maildir, sub), exist_ok=True)
    if uid >= 0: os.chown(os.path.join(maildir, sub), uid, uid)
if uid >= 0: os.chown(maildir, uid, uid)
line = '受信速度を測るための本文です。'.encode('iso2022_jp') + b'\r\n'
for i in range(n):
    subj = base64.b64encode(('測定%04d' % i).encode('iso2022_jp')).decode()
    head = ('From: bench@example.jp\r\nTo: user@example.jp\r\nSubject: =?ISO-2022-JP?B?%s?=\r\n'
            'Date: Tue, 8 Dec 2026 09:30:00 +0900\r\nMessage-ID: <%d@bench.example.jp>\r\nMIME-Version: 1.0\r\n'
            'Content-Type: text/plain; charset=ISO-2022-JP\r\n\r\n' % (subj, i)).encode()
    body = line * max(1, (size - len(head)) // len(line))
    if kind == 'attachment':
        head = head.replace(b'Content-Type: text/plain; charset=ISO-2022-JP',
                            b'Content-Type: multipart/mixed; boundary="b"')
        data = base64.encodebytes(os.urandom(max(1, (size - len(head)) * 3 // 4 - 100))).replace(b'\n', b'\r\n')
        body = (b'--b\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n\r\n' + line +
                b'--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename="data.bin"\r\n'
                b'Content-Transfer-Encoding: base64\r\n\r\n' + data + b'--b--\r\n')
    name = os.path.join(maildir, 'new', '%d.M%dP1.bench' % (1700000000 + i, i))
    with open(name, 'wb') as f:
        f.write(head + body)
    if uid >= 0: os.chown(name, uid, uid)
