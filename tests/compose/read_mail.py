#!/usr/bin/env python3
# Prints the From, To, Subject, Delivered-To and plain-text body of one stored message as JSON,
# decoded the way a standard mail reader decodes them.
import email
import json
import sys
from email import policy

with open(sys.argv[1], 'rb') as f:
    msg = email.message_from_binary_file(f, policy=policy.default)
part = msg.get_body(preferencelist=('plain',))
print(json.dumps({
    'from': str(msg['From'] or ''),
    'to': str(msg['To'] or ''),
    'subject': str(msg['Subject'] or ''),
    'delivered_to': str(msg['Delivered-To'] or ''),
    'body': part.get_content() if part is not None else '',
}, ensure_ascii=False))
