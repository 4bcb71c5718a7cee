// The python peer of the WebSocket client tests: one process serving every
// case, told apart by the request path.
//
// - "ws": a python-websockets server (0.2 s keep-alive pings, 0.5 s ping
//   time-out): /echo sends each message back, /keepalive sends "alive" after
//   3 s, /close closes with status 4001 and prints the status our answer had.
// - "raw": hand-written answers: /status200, /badaccept, /noaccept and
//   /framebehind (the 101 and two frames in one write).
// - "wssA" (certificate for DNS:localhost), "wssB" (DNS:other.test and
//   IP:127.0.0.1), both trusted through the file printed as "trust <path>";
//   "wssC" (DNS:localhost, trusted by nothing). All serve /echo.
// Certificates are made with openssl in the directory given as argument.
#pragma once

constexpr const char* kWebSocketClientPeerCode = R"PY(
import asyncio, base64, hashlib, os, ssl, subprocess, sys
import websockets

GUID = b'258EAFA5-E914-47DA-95CA-C5AB0DC85B11'
DIR = sys.argv[1]

def make_cert(name, san):
    key = os.path.join(DIR, name + '.key')
    crt = os.path.join(DIR, name + '.crt')
    subprocess.run(['openssl', 'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
                    '-nodes', '-days', '2', '-subj', '/CN=' + name, '-addext', 'subjectAltName=' + san,
                    '-keyout', key, '-out', crt], check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(crt, key)
    return crt, context

async def handler(ws, path):
    try:
        if path == '/echo':
            async for message in ws:
                await ws.send(message)
        elif path == '/keepalive':
            await asyncio.sleep(3.0)
            await ws.send('alive')
            print('keepalive ok', flush=True)
            async for message in ws:
                pass
        elif path == '/close':
            await ws.close(4001, 'bye')
            print('closed %s' % ws.close_code, flush=True)
    except websockets.ConnectionClosed as e:
        print('lost %s %s' % (path, e), flush=True)

def frame(opcode, payload):
    return bytes([0x80 | opcode, len(payload)]) + payload

def answer(accept):
    return (b'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
            (b'Sec-WebSocket-Accept: ' + accept + b'\r\n' if accept is not None else b'') + b'\r\n')

async def raw(reader, writer):
    try:
        request = await reader.readuntil(b'\r\n\r\n')
        lines = request.decode().split('\r\n')
        path = lines[0].split()[1]
        key = [l.split(':', 1)[1].strip() for l in lines if l.lower().startswith('sec-websocket-key:')][0]
        accept = base64.b64encode(hashlib.sha1(key.encode() + GUID).digest())
        if path == '/status200':
            writer.write(b'HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n')
        elif path == '/badaccept':
            writer.write(answer(base64.b64encode(hashlib.sha1(b'x' + GUID).digest())))
        elif path == '/noaccept':
            writer.write(answer(None))
        elif path == '/framebehind':
            writer.write(answer(accept) + frame(1, b'first') + frame(2, b'\x05\x06'))
        await writer.drain()
        await reader.read()
    except Exception as e:
        print('raw error %s' % e, flush=True)
    writer.close()

async def main():
    crtA, ctxA = make_cert('localhost', 'DNS:localhost')
    crtB, ctxB = make_cert('other.test', 'DNS:other.test,IP:127.0.0.1')
    crtC, ctxC = make_cert('untrusted', 'DNS:localhost')
    trust = os.path.join(DIR, 'trust.pem')
    with open(trust, 'w') as out:
        out.write(open(crtA).read() + open(crtB).read())
    servers = {
        'ws': await websockets.serve(handler, '127.0.0.1', 0, ping_interval=0.2, ping_timeout=0.5),
        'raw': await asyncio.start_server(raw, '127.0.0.1', 0),
        'wssA': await websockets.serve(handler, '127.0.0.1', 0, ssl=ctxA),
        'wssB': await websockets.serve(handler, '127.0.0.1', 0, ssl=ctxB),
        'wssC': await websockets.serve(handler, '127.0.0.1', 0, ssl=ctxC),
    }
    print('trust ' + trust, flush=True)
    for name, server in servers.items():
        print('port %s %d' % (name, server.sockets[0].getsockname()[1]), flush=True)
    print('ready 0', flush=True)
    await asyncio.Future()

asyncio.run(main())
)PY";
