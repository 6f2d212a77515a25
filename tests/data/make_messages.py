#!/usr/bin/env python3
# Writes the problem messages of this folder. Each file is named after the fault it shows.
# Run it again only to change a message; the tests read the files, not this script.
import base64, quopri, os

def jis(text):
    """ISO-2022-JP as Windows writes it (NEC row 13, IBM extensions): CP932 bytes -> JIS rows."""
    out, kanji, kana = bytearray(), False, False
    b = text.encode('cp932')
    i = 0
    while i < len(b):
        c = b[i]
        if c < 0x80:
            if kanji or kana: out += b'\x1b(B'; kanji = kana = False
            out.append(c); i += 1; continue
        if 0xA1 <= c <= 0xDF:
            if not kana: out += b'\x1b(I'; kana = True; kanji = False
            out.append(c - 0x80); i += 1; continue
        t = b[i + 1]; i += 2
        if not kanji: out += b'\x1b$B'; kanji = True; kana = False
        base = ((c - 0x81) if c <= 0x9F else (c - 0xC1)) * 2 + 0x21
        if t >= 0x9F: out += bytes([base + 1, t - 0x7E])
        else: out += bytes([base, t - (0x20 if t >= 0x80 else 0x1F)])
    if kanji or kana: out += b'\x1b(B'
    return bytes(out)

def bword(charset, raw):
    return b'=?' + charset.encode() + b'?B?' + base64.b64encode(raw) + b'?='

def write(name, header, body):
    with open(name, 'wb') as f:
        f.write(header.replace(b'\n', b'\r\n') + b'\r\n' + body.replace(b'\r\n', b'\n').replace(b'\n', b'\r\n'))

H = b'From: sender@example.jp\nTo: taro@example.jp\nDate: Mon, 7 Dec 2026 10:00:00 +0900\nMessage-ID: <%s@example.jp>\nMIME-Version: 1.0\n'

# ISO-2022-JP carrying NEC row 13 (①, ㈱), the wave dash and an IBM extension (髙).
write('iso2022jp-nec-ibm-extensions.eml',
      H % b'nec' + b'Subject: ' + bword('ISO-2022-JP', jis('①㈱～髙')) + b'\nContent-Type: text/plain; charset=ISO-2022-JP\nContent-Transfer-Encoding: 7bit\n',
      jis('丸数字①と㈱、波線～、髙橋さん。') + b'\n')

# Shift_JIS bytes in a body labelled ISO-2022-JP.
write('sjis-bytes-labelled-iso2022jp.eml',
      H % b'sjislabel' + b'Subject: =?ISO-2022-JP?B?' + base64.b64encode(jis('ラベル違い')) + b'?=\nContent-Type: text/plain; charset=ISO-2022-JP\nContent-Transfer-Encoding: 8bit\n',
      'シフトJISの本文です①'.encode('cp932') + b'\n')

# EUC-JP, with the NEC row 13 character that only EUC-JP-MS knows.
write('eucjp-with-nec-row13.eml',
      H % b'euc' + b'Subject: ' + bword('EUC-JP', 'EUCの件名'.encode('euc_jp')) + b'\nContent-Type: text/plain; charset=EUC-JP\nContent-Transfer-Encoding: 8bit\n',
      'EUCの本文です。'.encode('euc_jp') + b'\xad\xa1' + b'\n')

# UTF-8 as raw 8-bit, with an emoji CP932 lacks.
write('utf8-8bit-with-emoji.eml',
      H % b'utf8bit' + b'Subject: ' + bword('UTF-8', 'UTF-8の件名😀'.encode()) + b'\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n',
      'こんにちは😀世界\n二行目\n'.encode())

# UTF-8 in base64.
write('utf8-base64.eml',
      H % b'utf8b64' + b'Subject: base64 body\nContent-Type: text/plain; charset="utf-8"\nContent-Transfer-Encoding: base64\n',
      base64.encodebytes('ベース64の本文\n改行あり\n'.encode()))

# Quoted-printable, soft line breaks in the middle of a multi-byte character.
write('quoted-printable-utf8-soft-breaks.eml',
      H % b'qp' + b'Subject: =?utf-8?Q?=E5=BC=95=E7=94=A8_QP?=\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n',
      b'=E5=BC=95=E7=94=A8=E5=8D=B0=E5=AD=97=E5=8F=AF=E8=83=BD=E3=81=A7=E3=81=\n=99=E3=80=82 a=3Db\n')

# Two adjacent base64 words, the first ending in padding.
write('adjacent-encoded-words-base64-padding.eml',
      H % b'adjacent' + b'Subject: =?UTF-8?B?5pel5pys6KqeeA==?= =?UTF-8?B?44OG44K544OI?=\nContent-Type: text/plain; charset=us-ascii\n',
      b'body\n')

# A subject folded over three lines, one character split across two words.
s = 'とても長い件名が折り返されています'.encode()
write('folded-encoded-words-split-character.eml',
      H % b'folded' + b'Subject: ' + bword('UTF-8', s[:10]) + b'\n ' + bword('UTF-8', s[10:31]) + b'\n\t' + bword('utf-8', s[31:]) + b'\nContent-Type: text/plain; charset=us-ascii\n',
      b'body\n')

# An attachment whose name is given as RFC 2231 continuations in ISO-2022-JP.
name = jis('見積書①.txt')
enc = ''.join('%%%02X' % c for c in name)
mid = len(enc) // 2
mid -= mid % 3
write('rfc2231-continuations-iso2022jp.eml',
      H % b'rfc2231' + b'Subject: rfc2231\nContent-Type: multipart/mixed; boundary="b1"\n',
      b'--b1\nContent-Type: text/plain; charset=ISO-2022-JP\n\n' + jis('添付します。') + b'\n--b1\n'
      + b'Content-Type: text/plain; name="mitsumori.txt"\nContent-Disposition: attachment;\n'
      + b" filename*0*=ISO-2022-JP''" + enc[:mid].encode() + b';\n filename*1*=' + enc[mid:].encode() + b'\n'
      + b'Content-Transfer-Encoding: base64\n\n' + base64.encodebytes('中身①'.encode('cp932')) + b'--b1--\n')

# Half-width kana in ISO-2022-JP (ESC ( I), in the subject and the body.
write('halfwidth-kana-iso2022jp.eml',
      H % b'kana' + b'Subject: ' + bword('ISO-2022-JP', jis('ﾊﾝｶｸｶﾅ')) + b'\nContent-Type: text/plain; charset=ISO-2022-JP\n',
      jis('ｶﾀｶﾅと漢字') + b'\n')

# mixed > (alternative > (plain, related > (html, image))), + a PDF.
png = base64.b64decode('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==')
write('nested-multipart-alternative-related.eml',
      H % b'nested' + b'Subject: nested\nContent-Type: multipart/mixed; boundary="outer"\n',
      b'--outer\nContent-Type: multipart/alternative; boundary="alt"\n\n'
      b'--alt\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n\n' + 'プレーンの本文'.encode() + b'\n'
      b'--alt\nContent-Type: multipart/related; boundary="rel"\n\n'
      b'--rel\nContent-Type: text/html; charset=UTF-8\n\n' + '<p>HTMLの本文</p><img src="cid:img1">\n'.encode() +
      b'--rel\nContent-Type: image/png\nContent-ID: <img1>\nContent-Transfer-Encoding: base64\n\n' + base64.encodebytes(png) + b'--rel--\n'
      b'--alt--\n'
      b'--outer\nContent-Type: application/pdf; name="report.pdf"\nContent-Disposition: attachment; filename="report.pdf"\nContent-Transfer-Encoding: base64\n\n'
      + base64.encodebytes(b'%PDF-1.4 tiny\n') + b'--outer--\n')

# HTML only, Shift_JIS, with entities, a script and a style block.
write('html-only-shift-jis.eml',
      H % b'html' + b'Subject: html only\nContent-Type: text/html; charset=Shift_JIS\nContent-Transfer-Encoding: 8bit\n',
      ('<html><head><title>t</title><style>p{color:red}</style></head><body>'
       '<p>こんにちは&amp;ようこそ</p><script>alert(1)</script><div>二行目&#x2460;</div><br>三行目&lt;終&gt;</body></html>\n').encode('cp932'))

# An attachment named to climb out of the folder.
write('attachment-named-dotdot-path.eml',
      H % b'dotdot' + b'Subject: dotdot\nContent-Type: multipart/mixed; boundary="b"\n',
      b'--b\nContent-Type: text/plain; charset=us-ascii\n\nsee attachment\n--b\n'
      b'Content-Type: application/octet-stream\nContent-Disposition: attachment; filename="../../x"\nContent-Transfer-Encoding: base64\n\n'
      + base64.encodebytes(b'escape attempt') + b'--b--\n')

# An attachment named by an encoded word, and a second one with the same name.
word = bword('ISO-2022-JP', jis('資料.txt')).decode()
write('same-name-attachments-encoded-word.eml',
      H % b'samename' + b'Subject: same name\nContent-Type: multipart/mixed; boundary="b"\n',
      b'--b\nContent-Type: text/plain; charset=us-ascii\n\ntwo files\n--b\n'
      + ('Content-Type: text/plain; name="%s"\nContent-Disposition: attachment; filename="%s"\n\n' % (word, word)).encode() + b'first\n--b\n'
      + ('Content-Type: text/plain; name="%s"\nContent-Disposition: attachment; filename="%s"\n\n' % (word, word)).encode() + b'second\n--b--\n')

# No MIME at all, raw Shift_JIS in the subject and the body.
write('no-mime-raw-shift-jis.eml',
      b'From: old@example.jp\nTo: taro@example.jp\nSubject: ' + '生の件名'.encode('cp932') + b'\nDate: Mon, 7 Dec 2026 10:00:00 +0900\n',
      '生のシフトJIS本文'.encode('cp932') + b'\n')

# A message split into two message/partial parts.
inner = (b'Subject: ' + bword('ISO-2022-JP', jis('分割された元のメール')) + b'\nMIME-Version: 1.0\n'
         b'Content-Type: multipart/mixed; boundary="p"\n\n--p\nContent-Type: text/plain; charset=ISO-2022-JP\n\n'
         + jis('組み立て後の本文') + b'\n--p\nContent-Type: application/octet-stream; name="whole.bin"\n'
         b'Content-Disposition: attachment; filename="whole.bin"\nContent-Transfer-Encoding: base64\n\n'
         + base64.encodebytes(bytes(range(256))) + b'--p--\n')
inner = inner.replace(b'\n', b'\r\n')
cut = len(inner) // 2
cut = inner.index(b'\r\n', cut) + 2
for n, piece in ((1, inner[:cut]), (2, inner[cut:])):
    write('message-partial-%d-of-2.eml' % n,
          H % (b'partial%d' % n) + b'Subject: partial %d\nContent-Type: message/partial; id="split-42@example.jp"; number=%d; total=2\n' % (n, n),
          piece)

# No MIME headers at all, 7-bit ISO-2022-JP in the body and raw JIS escapes in the subject.
write('no-mime-unlabelled-iso2022jp.eml',
      b'From: old@example.jp\nTo: taro@example.jp\nSubject: ' + jis('昔の件名') + b'\nDate: Mon, 7 Dec 2026 10:00:00 +0900\n',
      jis('ラベルの無いJISの本文') + b'\n')

# The whole message is one text part that carries a file name.
write('text-part-with-name-is-whole-message.eml',
      H % b'wholenamed' + b'Subject: memo\nContent-Type: text/plain; charset=ISO-2022-JP; name="memo.txt"\nContent-Disposition: attachment; filename="memo.txt"\n',
      jis('メモの本文です。') + b'\n')

# A named text part shown inline beside a real attachment.
write('inline-text-part-with-name.eml',
      H % b'inlinenamed' + b'Subject: inline named\nContent-Type: multipart/mixed; boundary="b"\n',
      b'--b\nContent-Type: text/plain; charset=UTF-8; name="note.txt"\nContent-Disposition: inline; filename="note.txt"\n\n'
      + 'インラインの本文'.encode() + b'\n--b\nContent-Type: text/plain; name="list.txt"\n\nlist file\n--b--\n')

# A forwarded message with its own attachment, under a cover text.
fwd = (b'From: ' + bword('ISO-2022-JP', jis('次郎')) + b' <jiro@example.jp>\nTo: taro@example.jp\n'
       b'Subject: ' + bword('UTF-8', '元の件名'.encode()) + b'\nDate: Sun, 6 Dec 2026 09:00:00 +0900\nMIME-Version: 1.0\n'
       b'Content-Type: multipart/mixed; boundary="in"\n\n'
       b'--in\nContent-Type: text/plain; charset=ISO-2022-JP\n\n' + jis('転送されたメールの本文') + b'\n'
       b'--in\nContent-Type: application/octet-stream; name="data.bin"\nContent-Disposition: attachment; filename="data.bin"\n'
       b'Content-Transfer-Encoding: base64\n\n' + base64.encodebytes(b'\x00\x01inner') + b'--in--\n')
write('forwarded-message-with-attachment.eml',
      H % b'forward' + b'Subject: Fwd\nContent-Type: multipart/mixed; boundary="out"\n',
      b'--out\nContent-Type: text/plain; charset=UTF-8\n\n' + '転送します。'.encode() + b'\n'
      b'--out\nContent-Type: message/rfc822\nContent-Disposition: attachment; filename="fwd.eml"\n\n' + fwd + b'--out--\n')

# A delivery-status report: the explanation, the status and the returned header.
write('delivery-status-report.eml',
      b'From: MAILER-DAEMON@example.jp\nTo: taro@example.jp\nSubject: Undelivered Mail\nDate: Mon, 7 Dec 2026 10:00:00 +0900\nMIME-Version: 1.0\n'
      b'Content-Type: multipart/report; report-type=delivery-status; boundary="r"\n',
      b'--r\nContent-Type: text/plain; charset=us-ascii\n\nYour message could not be delivered.\n'
      b'--r\nContent-Type: message/delivery-status\n\nReporting-MTA: dns; mx.example.jp\n\n'
      b'Final-Recipient: rfc822; nobody@example.jp\nAction: failed\nStatus: 5.1.1\nDiagnostic-Code: smtp; 550 5.1.1 User unknown\n'
      b'--r\nContent-Type: text/rfc822-headers\n\nSubject: lost mail\n--r--\n')

# format=flowed with delsp=yes: Japanese lines broken inside words, a quote and a signature.
write('format-flowed-delsp.eml',
      H % b'flowed' + b'Subject: flowed\nContent-Type: text/plain; charset=UTF-8; format=flowed; delsp=yes\nContent-Transfer-Encoding: 8bit\n',
      '長い一行が送る側で \n折り返されています。\n> 引用も \n> 続きます\n\n From の行\n-- \n署名\n'.encode())

# Attachments with a leading dash, a hidden direction override, and the scratch file's name.
write('attachment-names-dash-override-zero.eml',
      H % b'oddnames' + b'Subject: odd names\nContent-Type: multipart/mixed; boundary="b"\n',
      b'--b\nContent-Type: text/plain; charset=us-ascii\n\nthree files\n'
      b'--b\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename="-rf"\n\ndash\n'
      + b'--b\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename*=UTF-8\'\'invoice%E2%80%AEtxt.exe\n\nrlo\n'
      b'--b\nContent-Type: text/plain; name="0.txt"\nContent-Disposition: attachment; filename="0.txt"\n\nzero\n--b--\n')

def jis2004(text):
    """ISO-2022-JP-2004 as a JIS X 0213 mailer writes it: every kanji row under ESC $ ( Q."""
    return text.encode('iso2022_jp_2004').replace(b'\x1b$B', b'\x1b$(Q')

# ISO-2022-JP-2: JIS X 0212 kanji that Windows has (濵, 彅), one it lacks (丂), and Latin-1
# by ESC . A and single shifts (é, which Windows lacks, and §, which it has).
latin = b'caf\x1b.A\x1bNi \x1bN\'1'
write('iso2022jp2-jisx0212-and-latin1.eml',
      H % b'jp2' + b'Subject: ' + bword('ISO-2022-JP-2', '濵田と草彅'.encode('iso2022_jp_2')) + b'\nContent-Type: text/plain; charset=ISO-2022-JP-2\n',
      '濵田さんと草彅さん、丂の字、'.encode('iso2022_jp_2') + latin + b'\n' + jis('次の行もそのまま。') + b'\n')

# ISO-2022-JP-3 (2004): NEC row 13 characters as JIS X 0213 has them, a JIS X 0208 character
# under ESC $ ( Q, characters Windows lacks (鷗, a plane 2 kanji, a kana with a combining mark).
write('iso2022jp3-jisx0213-planes.eml',
      H % b'jp3' + b'Subject: ' + bword('ISO-2022-JP-3', jis2004('①Ⅰ鷗〜')) + b'\nContent-Type: text/plain; charset=ISO-2022-JP-3\n',
      jis2004('丸数字①、ローマ数字Ⅰ、森鷗外、波線〜、𪚲、か゚') + b'\n' + jis2004('次の行') + b'\n')

# A file uuencoded into the text of a plain message, as older mailers and gateways send it,
# its name in the body's charset (ISO-2022-JP), text before and after it.
import binascii
payload = bytes(range(256)) * 2
uu = b''.join(binascii.b2a_uu(payload[i:i + 45]) for i in range(0, len(payload), 45)) + b'`\nend\n'
write('uuencoded-attachment-in-text-body.eml',
      H % b'uu' + b'Subject: uuencode\nContent-Type: text/plain; charset=ISO-2022-JP\n',
      jis('ファイルを送ります。') + b'\n\nbegin 644 ' + jis('資料①.bin') + b'\n' + uu + jis('以上です。') + b'\n'
      + b'begin 644 not-a-file\n' + jis('この行は本文です。') + b'\n')

# NUL and other control characters in the decoded text (base64 UTF-8), which must not cut it.
write('nul-and-controls-in-decoded-text.eml',
      H % b'nul' + b'Subject: =?UTF-8?Q?nul=00in=07subject?=\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64\n',
      base64.encodebytes('NULの前\x00NULの後\x07ベル\x1b[31mエスケープ\tタブ\n最後の行\n'.encode()))

# A subject of 100 KB of unterminated encoded words: beyond the 64 KB a field is read to.
write('huge-subject-unterminated-encoded-words.eml',
      H % b'huge' + b'Subject: ' + b'=?a?B?x' * (100 * 1024 // 7) + b'\nContent-Type: text/plain; charset=US-ASCII\n',
      b'the body after a huge subject\n')

# The second part of the split message above, but from somebody else: it must not complete it.
write('message-partial-2-of-2-other-sender.eml',
      (H % b'partial2x').replace(b'sender@example.jp', b'intruder@example.net') + b'Subject: partial 2\nContent-Type: message/partial; id="split-42@example.jp"; number=2; total=2\n',
      inner[cut:])

# Attachment names with the invisible characters the file-name filter drops: zero width,
# word joiner, soft hyphen, line and paragraph separators, a tag character.
def named(name, content):
    return (b'--n\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename="'
            + bword('UTF-8', name.encode()) + b'"\n\n' + content + b'\n')

write('attachment-names-format-and-separator-characters.eml',
      H % b'fmtnames' + b'Subject: invisible names\nContent-Type: multipart/mixed; boundary="n"\n',
      b'--n\nContent-Type: text/plain\n\nthree files\n'
      + named('請\u200b求\u2060書\u00ad.pdf', b'zero width') + named('line\u2028para\u2029.txt', b'separators')
      + named('tag\U000E0041.txt', b'tag') + b'--n--\n')
