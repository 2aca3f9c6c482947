-- Sample data set of the demo: a small shop.
CREATE TABLE customers (
  id INTEGER PRIMARY KEY,
  name VARCHAR(40) NOT NULL,
  city VARCHAR(40),
  since TIMESTAMP
);
CREATE TABLE orders (
  order_id BIGINT PRIMARY KEY,
  customer_id INTEGER NOT NULL,
  amount DOUBLE,
  quantity SMALLINT,
  placed TIMESTAMP
);
INSERT INTO customers VALUES
  (1, 'Ada Lovelace', 'London', '2015-01-31 10:20:30'),
  (2, 'Alan Turing', 'Manchester', '2016-06-23 08:00:00'),
  (3, 'Grace Hopper', 'Arlington', '2017-12-09 17:45:12.5'),
  (4, 'Edsger Dijkstra', NULL, NULL);
INSERT INTO orders VALUES
  (1001, 1, 19.99, 1, '2024-03-01 09:15:00'),
  (1002, 1, 5.50, 3, '2024-03-02 11:00:00'),
  (1003, 2, 120.00, 2, '2024-03-05 14:30:00'),
  (1004, 3, 42.42, 7, '2024-04-10 16:05:59.25'),
  (1005, 3, NULL, 1, NULL);
CREATE VIEW customer_totals AS
  SELECT c.name AS name, COUNT(o.order_id) AS orders, SUM(o.amount) AS total
  FROM customers c LEFT JOIN orders o ON o.customer_id = c.id GROUP BY c.name;
