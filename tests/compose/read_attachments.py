#!/usr/bin/env python3
# Prints the attachments of one stored message as JSON, read with Python's own email package:
# for each, the content type, the file name of Content-Disposition (RFC 2231 filename*), the
# name of Content-Type (an encoded word, decoded here), and the SHA-256 and size of its bytes.
import email
import hashlib
import json
import sys
from email import policy
from email.header import decode_header, make_header

with open(sys.argv[1], 'rb') as f:
    msg = email.message_from_binary_file(f, policy=policy.compat32)

def decoded(value):
    if value is None:
        return None
    if isinstance(value, tuple):  # RFC 2231: (charset, language, text)
        return email.utils.collapse_rfc2231_value(value)
    return str(make_header(decode_header(value)))

out = []
for part in msg.walk():
    if part.get_content_disposition() != 'attachment':
        continue
    data = part.get_payload(decode=True)
    raw_disposition = part.get('Content-Disposition', '')
    out.append({
        'type': part.get_content_type(),
        'filename': decoded(part.get_param('filename', header='content-disposition')),
        'filename_rfc2231': 'filename*' in raw_disposition,
        'name': decoded(part.get_param('name')),
        'transfer': part.get('Content-Transfer-Encoding', '').lower(),
        'sha256': hashlib.sha256(data).hexdigest(),
        'size': len(data),
    })
print(json.dumps(out, ensure_ascii=False))
