"""A small Archipelago room for the client's compression tests, on Debian's python3-websockets,
which serves permessage-deflate the way today's Archipelago servers do (their answer reads
"server_max_window_bits=12; client_max_window_bits=12").

    deflate_peer.py MODE

MODE "deflate": the library's own negotiation. MODE "odd-answer": the same compression, but the
answer to the client's offer carries a parameter that no client knows, which a client has to
refuse (a client that goes on anyway fails at the first compressed frame). MODE "bomb": first
of all a message of 20 MiB that compresses to a few kilobytes.

Listens on 127.0.0.1 only. The first line on standard output is the port; then one line per
event: "open OFFER | ANSWER" for each socket (the client's Sec-WebSocket-Extensions and ours,
"-" for none), "recv CMD" for each packet received. It sends RoomInfo on every socket, answers
Connect with a Connected of 5,000 missing locations and a ReceivedItems of 2,000 items. Ends
after 60 s, or when it is stopped. Exits with 3 when python3-websockets is missing.
"""

import asyncio
import json
import sys

try:
    import websockets
    from websockets.extensions import permessage_deflate
except ImportError:
    print("python3-websockets is missing", flush=True)
    sys.exit(3)


class OddAnswerFactory(permessage_deflate.ServerPerMessageDeflateFactory):
    def process_request_params(self, params, accepted_extensions):
        answer, extension = super().process_request_params(params, accepted_extensions)
        return answer + [("x-vantrel-unheard-of", None)], extension


def room_info():
    version = {"major": 0, "minor": 6, "build": 2, "class": "Version"}
    return {"cmd": "RoomInfo", "version": version, "generator_version": version,
            "tags": ["AP"], "password": False, "permissions": {}, "hint_cost": 10,
            "location_check_points": 1, "games": ["Archipelago", "Lingo"],
            "datapackage_checksums": {}, "seed_name": "deflate-seed", "time": 0.0}


def connected():
    return {"cmd": "Connected", "team": 0, "slot": 1, "players": [],
            "missing_locations": list(range(444400000, 444405000)),
            "checked_locations": [444500000], "slot_info": {}, "hint_points": 0,
            "slot_data": {"shuffle_doors": 0}}


def received_items():
    items = [{"item": 444400000 + i % 300, "location": 444400000 + i, "player": 2, "flags": 1,
              "class": "NetworkItem"} for i in range(2000)]
    return {"cmd": "ReceivedItems", "index": 0, "items": items}


async def session(websocket, *unused):
    offer = websocket.request_headers.get("Sec-WebSocket-Extensions", "-")
    answer = websocket.response_headers.get("Sec-WebSocket-Extensions", "-")
    print(f"open {offer} | {answer}", flush=True)
    if sys.argv[1] == "bomb":
        await websocket.send("[" + " " * (20 << 20) + "]")
    await websocket.send(json.dumps([room_info()]))
    async for frame in websocket:
        for packet in json.loads(frame):
            print(f"recv {packet.get('cmd')}", flush=True)
            if packet.get("cmd") == "Connect":
                await websocket.send(json.dumps([connected(), received_items()]))


async def main(mode):
    extensions = None
    if mode == "odd-answer":
        extensions = [OddAnswerFactory(server_max_window_bits=12, client_max_window_bits=12)]
    async with websockets.serve(session, "127.0.0.1", 0, extensions=extensions) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.sleep(60)


if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in ("deflate", "odd-answer", "bomb"):
        print("usage: deflate_peer.py deflate|odd-answer|bomb", file=sys.stderr)
        sys.exit(2)
    asyncio.run(main(sys.argv[1]))
