select top 2 a from t0 union select 'x;' from t1 /* c; */ ;-- "q
