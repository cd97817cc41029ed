"""Decodes cloud API messages with python3-protobuf from the page's own descriptors.

Reads {"descriptorSet": base64, "cases": [{"type", "json", "binary"}]} on stdin and
writes, for each case, the proto3 JSON form of the message read from the JSON text and
of the message read from the binary form.
"""
import base64
import json
import sys

from google.protobuf import descriptor_pb2, descriptor_pool, json_format, message_factory


def message_class(pool, name):
    descriptor = pool.FindMessageTypeByName(name)
    if hasattr(message_factory, "GetMessageClass"):
        return message_factory.GetMessageClass(descriptor)
    return message_factory.MessageFactory(pool).GetPrototype(descriptor)


def main():
    request = json.load(sys.stdin)
    descriptor_set = descriptor_pb2.FileDescriptorSet.FromString(base64.b64decode(request["descriptorSet"]))
    pool = descriptor_pool.DescriptorPool()
    for file in descriptor_set.file:
        pool.Add(file)
    results = []
    for case in request["cases"]:
        cls = message_class(pool, case["type"])
        from_json = json_format.Parse(case["json"], cls())
        from_binary = cls.FromString(base64.b64decode(case["binary"]))
        results.append({
            "fromJson": json_format.MessageToDict(from_json),
            "fromBinary": json_format.MessageToDict(from_binary),
        })
    json.dump(results, sys.stdout)


main()
