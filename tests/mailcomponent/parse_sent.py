#!/usr/bin/env python3
# Reads a delivered message with Python's own email package (an independent parser) and
# prints what the sending tests compare, one field a line: name TAB value. Texts are UTF-8;
# the body is base64 so its line ends survive (`body`: the text as decoded, `rawbody`: the
# bytes of the text part after its transfer encoding is undone); attachments as name TAB
# sha256 TAB size; `field` gives the name of every header field, in order.
import base64, hashlib, sys
from email import policy
from email.parser import BytesParser

with open(sys.argv[1], 'rb') as f:
    msg = BytesParser(policy=policy.default).parse(f)

def out(key, *values):
    print('\t'.join([key] + [str(v) for v in values]))

out('subject', msg['subject'])
out('from', msg['from'])
for a in msg['to'].addresses:
    out('to', a.display_name, a.addr_spec)
out('return-path', msg['return-path'])
out('has-date', 'yes' if msg['date'] else 'no')
out('has-message-id', 'yes' if msg['message-id'] else 'no')
for name in msg.keys():
    out('field', name)
body = msg.get_body(preferencelist=('plain',))
out('charset', body.get_content_charset())
out('cte', body.get('content-transfer-encoding', '7bit').lower())
out('body', base64.b64encode(body.get_content().encode()).decode())
out('rawbody', base64.b64encode(body.get_payload(decode=True)).decode())
for part in msg.iter_attachments():
    data = part.get_payload(decode=True)  # the bytes, whatever the type claims
    out('attachment', part.get_filename(), hashlib.sha256(data).hexdigest(), len(data))
